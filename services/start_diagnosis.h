#pragma once
// The pieces that find what explains a failed service start: they read text
// and files only, so they can be checked without a service manager.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace qx {

// Enough lines to name the fault, few enough not to bury the outcome above them.
inline constexpr size_t kMaxCauseLines = 5;
// A cause line longer than this is cut; the panel is no place for a stack dump.
inline constexpr size_t kCauseLineLimit = 200;
// The most of an error log's growth that is read after one start.
inline constexpr size_t kLogReadLimit = 64 * 1024;

// What the web server's configuration test said that explains a failure: its
// lines that hold more than blanks, none at all when it passed ("Syntax OK").
std::vector<std::string> ConfigTestCause(const std::vector<std::string>& output);
// The "[ERROR]" lines of what a database server's error log gained.
std::vector<std::string> ErrorLogCause(const std::string& gained);

// The error log of a database server started with these option-file lines;
// empty when it cannot be told. hostName names the log the server picks
// itself when the file names none.
std::string MysqlErrorLogPath(const std::vector<std::string>& optionLines,
                              const std::string& hostName);

// The data folder and the pid file of a database server started with these
// option-file lines ([mysqld] datadir and pid-file, the latter relative to
// the data folder, "<host name>.pid" there when unset); empty when the lines
// name no data folder.
std::string MysqlDataFolder(const std::vector<std::string>& optionLines);
std::string MysqlPidFilePath(const std::vector<std::string>& optionLines,
                             const std::string& hostName);

// Where a log stood before a start: its size, and its first bytes, which tell
// a log written on from one that was replaced by another at least as long.
struct LogMark {
  uint64_t size = 0;
  std::string head;
};
// Never throws: a log that is missing or unreadable stands at zero.
LogMark MarkLog(const std::string& path);
// What the log gained since the mark, at most `limit` bytes of it, ending at a
// line break when the limit cut it short. A log that shrank or was replaced is
// read from its start. Never throws: what cannot be read gained nothing.
std::string LogGainedSince(const std::string& path, const LogMark& mark,
                           size_t limit = kLogReadLimit);

}  // namespace qx
