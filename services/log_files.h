#pragma once
// Where the three servers write their error logs, read from the generated
// configuration each server starts with, and the folder the Logs menu opens
// for each.
#include <array>
#include <string>
#include <vector>

#include "base/log_lines.h"
#include "base/runtime.h"

namespace qx {

struct LogFile {
  LogKind kind = LogKind::kWebServer;
  std::string path;    // empty when the configuration names no file (piped, syslog)
  std::string folder;  // what the Logs menu's entry for this server opens
};

// The web server's main "ErrorLog" (virtual hosts' own logs are not its
// error log), relative to "ServerRoot" unless absolute; a configuration
// without one logs to "logs/error.log" there. A piped or syslog log is no
// file: empty.
std::string ApacheErrorLogPath(const std::vector<std::string>& httpdConfLines,
                               const std::string& defaultServerRoot);
// PHP's "error_log" (the last one counts, as PHP reads it); empty when none
// is set, since PHP then writes to the web server's error log.
std::string PhpErrorLogPath(const std::vector<std::string>& phpIniLines);

// The three logs in the order of the log view's tabs: web server, database,
// PHP. A configuration file that cannot be read gives the log the shipped
// templates name (the database server's cannot be told without its file).
// Never throws.
std::array<LogFile, 3> FindLogFiles(const Records& records, const std::string& hostName);

}  // namespace qx
