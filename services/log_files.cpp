/*
 * Works out from the servers' configuration text where each one writes its error log. FindLogFiles
 * reads each file through LinesOrNone and hands the lines to that server's parser; the web
 * server's and PHP's paths are then resolved against a base folder. The web server's entry must be
 * filled first, because the PHP entry may copy its path.
 */
#include "services/log_files.h"
#include "base/ascii_text.h"

#include <exception>
#include <string_view>

#include "platform/files.h"
#include "services/config_path.h"
#include "services/start_diagnosis.h"

namespace qx {

namespace {

// Only s is lowered, so word must already be in lower case. This tests a bare prefix;
// DirectiveArgument adds the check that the name ends there.
bool StartsWithNoCase(std::string_view s, std::string_view word) {
  if (s.size() < word.size()) return false;
  for (size_t i = 0; i < word.size(); ++i) {
    char c = s[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != word[i]) return false;
  }
  return true;
}

// The argument of a directive line "Name arg", quotes taken off; nothing when
// the line is another directive ("ErrorLogFormat" is not "ErrorLog").
bool DirectiveArgument(std::string_view line, std::string_view lowerName, std::string& arg) {
  if (!StartsWithNoCase(line, lowerName)) return false;
  std::string_view rest = line.substr(lowerName.size());
  if (rest.empty() || (rest.front() != ' ' && rest.front() != '\t')) return false;
  rest = TrimBlanks(rest);
  if (!rest.empty() && rest.front() == '"') {
    // Quoted text keeps its blanks, as in "logs/my error.log"; without a closing quote the rest of
    // the line is taken.
    const size_t close = rest.find('"', 1);
    arg = std::string(rest.substr(1, close == std::string_view::npos ? close : close - 1));
  } else {
    arg = std::string(rest.substr(0, rest.find_first_of(" \t")));
  }
  return true;
}

std::vector<std::string> LinesOrNone(const std::string& path) {
  try {
    return ReadLines(path);
  } catch (const std::exception&) {
    // FindLogFiles cannot tell an unreadable file from an empty one and treats both alike.
    return {};
  }
}

}  // namespace

std::string ApacheErrorLogPath(const std::vector<std::string>& lines,
                               const std::string& defaultServerRoot) {
  std::string root = defaultServerRoot;
  std::string log = "logs/error.log";
  int depth = 0;  // inside <VirtualHost> and the like
  for (const auto& raw : lines) {
    const std::string_view line = TrimBlanks(raw);
    if (line.empty() || line.front() == '#') continue;
    if (StartsWithNoCase(line, "</virtualhost")) {
      // A stray closing tag must not take depth below 0, or the next virtual host's lines would be
      // read as the main server's.
      if (depth > 0) --depth;
      continue;
    }
    if (StartsWithNoCase(line, "<virtualhost")) {
      ++depth;
      continue;
    }
    if (depth > 0) continue;
    std::string arg;
    // root is used only after the loop, so a ServerRoot below the ErrorLog line still counts; of
    // repeated directives the last one wins.
    if (DirectiveArgument(line, "serverroot", arg)) root = arg;
    if (DirectiveArgument(line, "errorlog", arg)) log = arg;
  }
  if (log.empty() || log.front() == '|' || StartsWithNoCase(log, "syslog")) return {};
  return ResolveConfigPath(root, log);
}

std::string PhpErrorLogPath(const std::vector<std::string>& lines) {
  std::string found;
  for (const auto& raw : lines) {
    const std::string_view line = TrimBlanks(raw);
    if (line.empty() || line.front() == ';' || line.front() == '[') continue;
    const size_t eq = line.find('=');
    if (eq == std::string_view::npos || TrimBlanks(line.substr(0, eq)) != "error_log") continue;
    std::string_view value = TrimBlanks(line.substr(eq + 1));
    if (!value.empty() && value.front() == '"') {
      const size_t close = value.find('"', 1);
      value = value.substr(1, close == std::string_view::npos ? close : close - 1);
    } else {
      // An unquoted value ends at a comment: "logs/php.log ; note" gives "logs/php.log".
      value = TrimBlanks(value.substr(0, value.find(';')));
    }
    found = std::string(value);
  }
  if (StartsWithNoCase(found, "syslog")) return {};
  return found;
}

std::array<LogFile, 3> FindLogFiles(const Records& r, const std::string& hostName) {
  std::array<LogFile, 3> logs;
  // Location is joined without a separator, so it must bring its own.
  const std::string apacheRoot = r.os.Location + "apache";

  logs[0].kind = LogKind::kWebServer;
  logs[0].folder = r.apache.LogDir;
  const auto httpdConf = LinesOrNone(r.apache.ConfigFile);
  logs[0].path = ApacheErrorLogPath(httpdConf, apacheRoot);

  logs[1].kind = LogKind::kDatabase;
  logs[1].folder = r.mysql.BaseDir;
  logs[1].path = MysqlErrorLogPath(LinesOrNone(r.mysql.ConfigFile), hostName);

  logs[2].kind = LogKind::kPhp;
  logs[2].folder = r.php.LogDir;
  const auto phpIni = LinesOrNone(r.php.ConfigFile);
  const std::string php = PhpErrorLogPath(phpIni);
  // No lines at all leads to the default file name, while a file that was read but sets no
  // error_log goes on to the next branch.
  if (phpIni.empty()) {
    logs[2].path = r.php.LogDir + "php_error.log";
  } else if (php.empty()) {
    // Without a file of its own PHP hands its errors to the web server.
    logs[2].path = logs[0].path;
  } else {
    logs[2].path = ResolveConfigPath(r.os.Location + "php", php);
  }
  return logs;
}

}  // namespace qx
