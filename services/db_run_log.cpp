#include "services/db_run_log.h"

#include <algorithm>
#include <array>

#include "base/ascii_text.h"
#include "base/log_lines.h"
#include "base/log_tail.h"

namespace qx {

namespace {

// The most lines of a run that are read; at most the log view's line length each.
constexpr size_t kMaxRunLines = 50000;

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// n digits at s[at..]: their value, or -1.
int Digits(std::string_view s, size_t at, size_t n) {
  if (at + n > s.size()) return -1;
  int value = 0;
  for (size_t i = at; i < at + n; ++i) {
    if (!IsDigit(s[i])) return -1;
    value = value * 10 + (s[i] - '0');
  }
  return value;
}

std::string Two(int v) {
  return std::string(1, static_cast<char>('0' + v / 10)) + static_cast<char>('0' + v % 10);
}

// "HH:MM:SS" (the hour may be one digit after a blank) at s[at..]: the text, or empty.
std::string ClockAt(std::string_view s, size_t at) {
  if (at < s.size() && s[at] == ' ') ++at;
  int hour = Digits(s, at, 2);
  size_t rest = at + 2;
  if (hour < 0) {
    hour = Digits(s, at, 1);
    rest = at + 1;
  }
  if (hour < 0 || hour > 23 || rest + 6 > s.size() || s[rest] != ':' || s[rest + 3] != ':')
    return {};
  const int minute = Digits(s, rest + 1, 2);
  const int second = Digits(s, rest + 4, 2);
  if (minute < 0 || minute > 59 || second < 0 || second > 60) return {};
  return Two(hour) + ":" + Two(minute) + ":" + Two(second);
}

bool ValidDate(int month, int day) {
  return month >= 1 && month <= 12 && day >= 1 && day <= 31;
}

bool HoldsLower(std::string_view hay, std::string_view lowerNeedle) {
  return AsciiLower(hay).find(lowerNeedle) != std::string::npos;
}

bool BeginsWithLower(std::string_view s, std::string_view lowerWord) {
  return s.size() >= lowerWord.size() && AsciiLower(s.substr(0, lowerWord.size())) == lowerWord;
}

// The level word of a database server line ("note", "warning", "error"),
// lowered, and the message after it; false for a line with no level.
bool LevelAndMessage(std::string_view line, std::string& level, std::string_view& message) {
  const size_t open = line.find('[');
  if (open == std::string_view::npos) return false;
  const size_t close = line.find(']', open);
  if (close == std::string_view::npos) return false;
  level = AsciiLower(line.substr(open + 1, close - open - 1));
  message = TrimBlanks(line.substr(close + 1));
  return true;
}

// The quoted name right at the start of s ("'./db/t'"), or nothing.
std::optional<std::string_view> QuotedAtStart(std::string_view s) {
  if (s.empty() || s.front() != '\'') return std::nullopt;
  const size_t close = s.find('\'', 1);
  if (close == std::string_view::npos) return std::nullopt;
  return s.substr(1, close - 1);
}

// The table a line of the server's own names crashed, checked or recovered:
//   "mariadbd: Table './db/t' is marked as crashed and should be repaired"
//   "Checking table:   './db/t'"   "Recovering table: './db/t'"
// The name's quotes are the server's; the words around them must be too, so
// a client's words (always inside "Access denied for user '...'" and the
// like) never name a table here.
std::optional<std::string_view> NamedTable(std::string_view line) {
  std::string level;
  std::string_view message;
  if (!LevelAndMessage(line, level, message)) return std::nullopt;
  if (level != "error" && level != "warning" && level != "note") return std::nullopt;
  for (std::string_view lead : {"checking table:", "recovering table:"}) {
    if (BeginsWithLower(message, lead))
      return QuotedAtStart(TrimBlanks(message.substr(lead.size())));
  }
  const size_t table = message.find("Table '");
  if (table == std::string_view::npos) return std::nullopt;
  // Only the program's name may stand before it ("mariadbd: "), quoting nobody.
  const std::string_view before = message.substr(0, table);
  if (before.find('\'') != std::string_view::npos) return std::nullopt;
  const std::optional<std::string_view> name = QuotedAtStart(message.substr(table + 6));
  if (!name) return std::nullopt;
  const std::string_view after = message.substr(table + 6 + name->size() + 2);
  if (!BeginsWithLower(after, " is marked as crashed")) return std::nullopt;
  return name;
}

bool IsPlainPart(std::string_view part) {
  if (part.empty() || part.size() > 64) return false;
  return std::all_of(part.begin(), part.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || IsDigit(c) || c == '_' || c == '$';
  });
}

// The recovery the server reports having done by itself.
bool IsRecoveryLine(std::string_view line) {
  const std::optional<std::string_view> own = DatabaseOwnMessage(line);
  // These words name no path and quote nothing.
  if (!own || own->find('\'') != std::string_view::npos) return false;
  static constexpr std::array<std::string_view, 4> kWords{
      "aria engine: recovery done", "innodb: starting crash recovery",
      "innodb: apply batch completed", "innodb: crash recovery completed"};
  return std::any_of(kWords.begin(), kWords.end(),
                     [&](std::string_view w) { return HoldsLower(*own, w); });
}

}  // namespace

std::string LogLineTime(std::string_view line) {
  // MariaDB 10.1 on: "2026-12-18 11:53:21"; MySQL 5.7 on: "2026-12-18T11:53:21.123456Z".
  const int year = Digits(line, 0, 4);
  if (year >= 0 && line.size() >= 10 && line[4] == '-' && line[7] == '-') {
    const int month = Digits(line, 5, 2), day = Digits(line, 8, 2);
    if (!ValidDate(month, day) || line.size() < 11 || (line[10] != ' ' && line[10] != 'T'))
      return {};
    const std::string clock = ClockAt(line, 11);
    if (clock.empty()) return {};
    return std::string(line.substr(0, 10)) + " " + clock;
  }
  // Before: "261218 11:53:21" or "261218  1:53:21".
  const int yy = Digits(line, 0, 2), month = Digits(line, 2, 2), day = Digits(line, 4, 2);
  if (yy < 0 || !ValidDate(month, day) || line.size() < 7 || line[6] != ' ') return {};
  const std::string clock = ClockAt(line, 7);
  if (clock.empty()) return {};
  return "20" + Two(yy) + "-" + Two(month) + "-" + Two(day) + " " + clock;
}

DbRunEnd ReadRunEnd(const std::vector<std::string>& runLines) {
  DbRunEnd end;
  // A run is known by its start line: lines without one (a log cut short,
  // someone else's file) tell nothing of how a run ended.
  auto first = runLines.begin();
  while (first != runLines.end() && TrimBlanks(*first, " \t\r\n").empty()) ++first;
  if (first == runLines.end() || !IsStartLine(LogKind::kDatabase, *first)) return end;
  end.seen = true;
  // The server's last word is its last line that holds more than blanks; the
  // "Version: ..." block and progress lines it writes carry no time stamp.
  bool lastSeen = false;
  for (auto it = runLines.rbegin(); it != runLines.rend(); ++it) {
    if (TrimBlanks(*it, " \t\r\n").empty()) continue;
    if (!lastSeen) {
      end.clean = IsDatabaseShutdownLine(*it);
      lastSeen = true;
    }
    end.lastTime = LogLineTime(*it);
    if (!end.lastTime.empty()) break;
  }
  return end;
}

DbStartFindings ReadStartFindings(const std::vector<std::string>& lines) {
  DbStartFindings found;
  for (const std::string& line : lines) {
    if (IsRecoveryLine(line)) {
      found.recoveryLines.push_back(line);
      continue;
    }
    const std::optional<std::string_view> named = NamedTable(line);
    if (!named) continue;
    const std::optional<std::string> plain = PlainTableName(*named);
    std::vector<std::string>& list = plain ? found.crashedTables : found.refusedNames;
    const std::string entry = plain ? *plain : std::string(*named);
    if (std::find(list.begin(), list.end(), entry) == list.end() && list.size() < kMaxCrashedTables)
      list.push_back(entry);
  }
  return found;
}

std::optional<std::string> PlainTableName(std::string_view named) {
  // The server names a table by its files, relative to the data folder.
  if (named.size() < 2 || named[0] != '.' || (named[1] != '/' && named[1] != '\\'))
    return std::nullopt;
  const std::string_view rest = named.substr(2);
  const size_t sep = rest.find_first_of("/\\");
  if (sep == std::string_view::npos) return std::nullopt;
  const std::string_view db = rest.substr(0, sep), table = rest.substr(sep + 1);
  if (!IsPlainPart(db) || !IsPlainPart(table)) return std::nullopt;
  return std::string(db) + "." + std::string(table);
}

std::optional<std::string> QuotedTableIdentifier(std::string_view dbDotTable) {
  const size_t dot = dbDotTable.find('.');
  if (dot == std::string_view::npos) return std::nullopt;
  const std::string_view db = dbDotTable.substr(0, dot), table = dbDotTable.substr(dot + 1);
  // Plain parts hold no backquote, so none needs doubling; anything else is refused.
  if (!IsPlainPart(db) || !IsPlainPart(table)) return std::nullopt;
  return "`" + std::string(db) + "`.`" + std::string(table) + "`";
}

std::vector<std::string> LastRunLines(const std::string& errorLog) {
  std::vector<std::string> lines;
  if (errorLog.empty()) return lines;
  // A run's start line may stand far above its end: a server that ran for
  // months writes many lines.
  LogTailLimits limits;
  limits.maxLines = kMaxRunLines;
  LogTail tail(errorLog, LogKind::kDatabase, limits);
  LogUpdate read = tail.Poll();
  if (read.state != LogState::kLines) return lines;
  lines.reserve(read.lines.size());
  for (LogLine& line : read.lines) lines.push_back(std::move(line.text));
  return lines;
}

}  // namespace qx
