#include "base/log_lines.h"

#include <array>
#include <optional>

namespace qx {

namespace {

char LowerAscii(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Case-insensitive search for a lower-case ASCII needle.
bool ContainsNoCase(std::string_view hay, std::string_view needle) {
  if (needle.size() > hay.size()) return false;
  for (size_t i = 0; i + needle.size() <= hay.size(); ++i) {
    size_t k = 0;
    while (k < needle.size() && LowerAscii(hay[i + k]) == needle[k]) ++k;
    if (k == needle.size()) return true;
  }
  return false;
}

// The length of the character that begins at i: a whole UTF-8 sequence, a
// double-byte pair of GBK or Big5 (lead 0x81..0xFE, then any byte but the
// end of the text), else one byte.
size_t CharLength(std::string_view s, size_t i) {
  const auto c = static_cast<unsigned char>(s[i]);
  if (c < 0x80) return 1;
  size_t extra = 0;
  if (c >= 0xC2 && c <= 0xDF) {
    extra = 1;
  } else if (c >= 0xE0 && c <= 0xEF) {
    extra = 2;
  } else if (c >= 0xF0 && c <= 0xF4) {
    extra = 3;
  }
  if (extra > 0 && i + extra < s.size()) {
    bool ok = true;
    for (size_t k = 1; k <= extra && ok; ++k) {
      ok = (static_cast<unsigned char>(s[i + k]) & 0xC0) == 0x80;
    }
    if (ok) return extra + 1;
  }
  if (c >= 0x81 && c <= 0xFE && i + 1 < s.size()) return 2;
  return 1;
}

bool IsControlByte(unsigned char c) {
  return (c < 0x20 && c != '\t') || c == 0x7F;
}

}  // namespace

bool IsErrorLogLine(std::string_view line) {
  // Apache writes its levels as "[error]" (2.2) or "[module:error]" (2.4).
  static constexpr std::array<std::string_view, 11> kMarks{
      "[error]", ":error]", "[crit]",      ":crit]",      "[alert]", ":alert]",
      "[emerg]", ":emerg]", "fatal error", "parse error", "[fatal]"};
  for (std::string_view mark : kMarks) {
    if (ContainsNoCase(line, mark)) return true;
  }
  return false;
}

namespace {

bool StartsWithNoCase(std::string_view s, std::string_view lowerWord) {
  return s.size() >= lowerWord.size() && ContainsNoCase(s.substr(0, lowerWord.size()), lowerWord);
}

bool EndsWithNoCase(std::string_view s, std::string_view lowerWord) {
  return s.size() >= lowerWord.size() &&
         ContainsNoCase(s.substr(s.size() - lowerWord.size()), lowerWord);
}

std::string_view TrimRight(std::string_view s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

}  // namespace

// After its time stamp and thread, the level Note (System in MySQL 8, with
// its code and subsystem), then the message. Its warnings quote client names
// ("Access denied for user '...'"), and a client's words reach the log only in
// such quotes, which the server closes after them: each caller refuses a quote
// past the words it recognises. Before them only the program's path may hold
// one (an install folder named O'Brien).
std::optional<std::string_view> DatabaseOwnMessage(std::string_view line) {
  size_t level = line.find('[');
  if (level == std::string_view::npos) return std::nullopt;
  // Only the time stamp and the thread id come first ("2026-12-18 11:53:21 0",
  // "2026-12-18T11:53:21.123456Z 0", "161212 14:15:16"): digits and their marks.
  for (char c : line.substr(0, level)) {
    if (!((c >= '0' && c <= '9') || c == '-' || c == ':' || c == ' ' || c == '.' || c == 'T' ||
          c == 'Z'))
      return std::nullopt;
  }
  std::string_view rest = line.substr(level);
  if (StartsWithNoCase(rest, "[note] ")) {
    rest.remove_prefix(7);
  } else if (StartsWithNoCase(rest, "[system] ")) {
    rest.remove_prefix(9);
  } else {
    return std::nullopt;
  }
  while (!rest.empty() && rest.front() == '[') {  // MySQL 8: "[MY-010116] [Server] "
    const size_t close = rest.find(']');
    if (close == std::string_view::npos ||
        rest.substr(0, close).find_first_of(" '") != std::string_view::npos)
      return std::nullopt;
    rest.remove_prefix(close + 1);
    while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
  }
  return TrimRight(rest);
}

namespace {

// The web server writes its start notice itself, at level notice from its
// process manager ("[mpm_winnt:notice]"; "[notice]" in 2.2), with no client
// field, and ends it with the fixed words. A client chooses words in lines
// of other modules and levels (an unknown user name in AH01618), always after
// a "[client ...]" field: those lines never count, whatever they say.
bool IsWebServerStart(std::string_view line) {
  bool notice = false;
  size_t i = 0;
  while (i < line.size() && line[i] == '[') {
    const size_t close = line.find(']', i);
    if (close == std::string_view::npos) return false;
    const std::string_view field = line.substr(i + 1, close - i - 1);
    if (StartsWithNoCase(field, "client ")) return false;
    if (ContainsNoCase(field, "notice") &&
        (field.size() == 6 ||
         (StartsWithNoCase(field, "mpm_") && EndsWithNoCase(field, ":notice")))) {
      notice = true;
    }
    i = close + 1;
    while (i < line.size() && line[i] == ' ') ++i;
  }
  return notice && EndsWithNoCase(TrimRight(line), "configured -- resuming normal operations");
}

// The database server's start line: a message of its own that begins
// "Starting MariaDB " (10.5 on) or is the server's path and "(mysqld VERSION)
// starting as process N".
bool IsDatabaseStart(std::string_view line) {
  const std::optional<std::string_view> message = DatabaseOwnMessage(line);
  if (!message) return false;
  const std::string_view rest = *message;
  const size_t process = rest.find(" as process ");
  if (process == std::string_view::npos) return false;
  if (StartsWithNoCase(rest, "starting mariadb ")) return rest.find('\'') == std::string_view::npos;
  const size_t program = rest.find(" (mysqld ");
  return program != std::string_view::npos && program < process &&
         rest.find('\'', program) == std::string_view::npos &&
         EndsWithNoCase(rest.substr(0, process), ") starting");
}

// Whether the program a message names is the database server itself:
// "mariadbd", "mysqld", with a path and ".exe" or not.
bool IsServerProgram(std::string_view program) {
  const size_t slash = program.find_last_of("/\\");
  std::string_view name = slash == std::string_view::npos ? program : program.substr(slash + 1);
  if (EndsWithNoCase(name, ".exe")) name.remove_suffix(4);
  return name.size() == 6 ? StartsWithNoCase(name, "mysqld")
                          : name.size() == 8 && StartsWithNoCase(name, "mariadbd");
}

// "<server program>: Shutdown complete", in MySQL 8 followed by its version
// in parentheses. InnoDB's "Shutdown completed; log sequence number N" comes
// before the end and is not it.
bool IsDatabaseShutdown(std::string_view line) {
  const std::optional<std::string_view> message = DatabaseOwnMessage(line);
  if (!message) return false;
  constexpr std::string_view kWords = ": shutdown complete";
  std::string_view rest = *message;
  const size_t version = rest.find(" (mysqld ");
  if (version != std::string_view::npos) rest = TrimRight(rest.substr(0, version));
  if (!EndsWithNoCase(rest, kWords)) return false;
  // Nothing follows the words, so a quote can only be the path's.
  return IsServerProgram(rest.substr(0, rest.size() - kWords.size()));
}

}  // namespace

bool IsStartLine(LogKind kind, std::string_view line) {
  switch (kind) {
    case LogKind::kWebServer:
      return IsWebServerStart(line);
    case LogKind::kDatabase:
      return IsDatabaseStart(line);
    case LogKind::kPhp:
      return false;
  }
  return false;
}

bool IsDatabaseShutdownLine(std::string_view line) {
  return IsDatabaseShutdown(line);
}

std::string DisplayLogLine(std::string_view bytes, uint64_t fullLength, size_t limit) {
  if (fullLength < bytes.size()) fullLength = bytes.size();
  const bool cut = fullLength > limit;
  size_t keep = bytes.size();
  if (cut) {
    keep = 0;
    while (keep < bytes.size()) {
      const size_t n = CharLength(bytes, keep);
      if (keep + n > limit) break;
      keep += n;
    }
  }
  std::string out(bytes.substr(0, keep));
  for (char& c : out) {
    if (IsControlByte(static_cast<unsigned char>(c))) c = '.';
  }
  if (cut) out += "\xE2\x80\xA6(cut, " + std::to_string(fullLength) + " bytes)";
  return out;
}

}  // namespace qx
