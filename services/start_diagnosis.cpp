#include "services/start_diagnosis.h"
#include "base/ascii_text.h"

#include <algorithm>
#include <exception>
#include <optional>
#include <string_view>

#include "base/text_cut.h"
#include "platform/files.h"
#include "services/config_path.h"

namespace qx {

namespace {

// Enough of a log's beginning to tell it from another one: MariaDB opens every
// start with a time stamp and the server's process id.
constexpr size_t kLogHeadBytes = 256;

void AddCauseLine(std::vector<std::string>& cause, std::string_view line) {
  cause.push_back(CutForMessage(std::string(TrimBlanks(line)), kCauseLineLimit));
}

// ---- option files (my.ini) ----

// An option's value as the server reads it: quotes taken off, a trailing
// "# comment" dropped from an unquoted one, and "\\" read as one backslash
// (so hand-written Windows paths may double theirs).
std::string OptionValue(std::string_view raw) {
  std::string_view v = TrimBlanks(raw);
  if (!v.empty() && (v.front() == '"' || v.front() == '\'')) {
    const size_t close = v.find(v.front(), 1);
    if (close != std::string_view::npos) v = v.substr(1, close - 1);
  } else {
    v = TrimBlanks(v.substr(0, v.find('#')));
  }
  std::string out;
  for (size_t i = 0; i < v.size(); ++i) {
    if (v[i] == '\\' && i + 1 < v.size() && v[i + 1] == '\\') ++i;
    out += v[i];
  }
  return out;
}

struct MysqldOptions {
  std::optional<std::string> logError;  // "" when given without a value
  std::string datadir;
  std::string pidFile;
};

// The [mysqld] options that name the error log; a later line wins, as in the server.
MysqldOptions ReadMysqldOptions(const std::vector<std::string>& lines) {
  MysqldOptions found;
  bool inMysqld = false;
  for (const auto& raw : lines) {
    const std::string_view line = TrimBlanks(raw);
    if (line.empty() || line.front() == '#' || line.front() == ';' || line.front() == '!') {
      continue;
    }
    if (line.front() == '[') {
      inMysqld =
          line.back() == ']' && AsciiLower(TrimBlanks(line.substr(1, line.size() - 2))) == "mysqld";
      continue;
    }
    if (!inMysqld) continue;
    const size_t eq = line.find('=');
    std::string name = AsciiLower(TrimBlanks(line.substr(0, eq)));
    std::replace(name.begin(), name.end(), '_', '-');
    const std::string value = eq == std::string_view::npos ? "" : OptionValue(line.substr(eq + 1));
    if (name == "log-error") found.logError = value;
    if (name == "datadir") found.datadir = value;
    if (name == "pid-file") found.pidFile = value;
  }
  return found;
}

}  // namespace

std::vector<std::string> ConfigTestCause(const std::vector<std::string>& output) {
  std::vector<std::string> cause;
  for (const auto& line : output) {
    // A configuration that passed explains nothing, whatever warnings came with it.
    if (TrimBlanks(line) == "Syntax OK") return {};
    if (!TrimBlanks(line).empty() && cause.size() < kMaxCauseLines) AddCauseLine(cause, line);
  }
  return cause;
}

std::vector<std::string> ErrorLogCause(const std::string& gained) {
  std::vector<std::string> cause;
  for (const auto& line : SplitLines(gained)) {
    if (line.find("[ERROR]") == std::string::npos) continue;
    AddCauseLine(cause, line);
    if (cause.size() == kMaxCauseLines) break;
  }
  return cause;
}

// The rule of MySQL and MariaDB on Windows: log-error names the file, relative
// to the data folder unless absolute, with ".err" added when it has no
// extension; without a file name (the option absent, or given bare) the
// server writes "<host name>.err" in the data folder. Without a data folder
// in the file a relative or default log cannot be placed, so none is watched
// (the templates always name both).
std::string MysqlErrorLogPath(const std::vector<std::string>& optionLines,
                              const std::string& hostName) {
  const MysqldOptions options = ReadMysqldOptions(optionLines);
  std::string file = options.logError.value_or("");
  if (file.empty()) {
    if (hostName.empty()) return {};
    file = hostName;
  }
  const size_t nameStart = file.find_last_of("/\\");
  const std::string name = nameStart == std::string::npos ? file : file.substr(nameStart + 1);
  if (name.find('.') == std::string::npos) file += ".err";
  if (!IsAbsoluteConfigPath(file) && options.datadir.empty()) return {};
  return ResolveConfigPath(options.datadir, file);
}

std::string MysqlDataFolder(const std::vector<std::string>& optionLines) {
  return ReadMysqldOptions(optionLines).datadir;
}

std::string MysqlPidFilePath(const std::vector<std::string>& optionLines,
                             const std::string& hostName) {
  const MysqldOptions options = ReadMysqldOptions(optionLines);
  std::string file = options.pidFile.empty() ? hostName + ".pid" : options.pidFile;
  if (!IsAbsoluteConfigPath(file) && options.datadir.empty()) return {};
  return ResolveConfigPath(options.datadir, file);
}

LogMark MarkLog(const std::string& path) {
  LogMark mark;
  try {
    const std::optional<uint64_t> size = FileSize(path);
    if (!size) return mark;
    mark.head =
        ReadFileRange(path, 0, static_cast<size_t>(std::min<uint64_t>(*size, kLogHeadBytes)));
    mark.size = *size;
  } catch (const std::exception&) {
    return {};
  }
  return mark;
}

std::string LogGainedSince(const std::string& path, const LogMark& mark, size_t limit) {
  try {
    const std::optional<uint64_t> size = FileSize(path);
    if (!size) return {};
    uint64_t from = mark.size;
    if (*size < mark.size || ReadFileRange(path, 0, mark.head.size()) != mark.head) from = 0;
    std::string gained = ReadFileRange(path, from, limit);
    if (gained.size() == limit) {
      // Cut short: the last line may be a part of one.
      const size_t lastBreak = gained.find_last_of("\r\n");
      if (lastBreak != std::string::npos) gained.resize(lastBreak + 1);
    }
    return gained;
  } catch (const std::exception&) {
    return {};
  }
}

}  // namespace qx
