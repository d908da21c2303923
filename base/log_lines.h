#pragma once
// What a line of a server's log says about itself: whether it reports an
// error, whether it opens a start of its server, and how it is shown when it
// is long or not text at all.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qx {

// The logs the log view shows, one a tab.
enum class LogKind { kWebServer, kDatabase, kPhp };

// Whether the line reports an error (or worse): the web server's "[error]",
// "[core:error]" .. "[emerg]", the database server's "[ERROR]", PHP's
// "Fatal error" and "Parse error". Case is ignored.
bool IsErrorLogLine(std::string_view line);

// Whether the line is the one its server writes once at every start, so that
// the lines from it on are those of the server's current run:
//   web server: "... configured -- resuming normal operations" (Apache 2.4,
//               every platform, restarts included);
//   database:   "... starting as process N ..." (MySQL, MariaDB before 10.5)
//               or "Starting MariaDB ... as process N" (MariaDB 10.5 on).
// PHP writes no such line: its log has no start, and none is recognised.
bool IsStartLine(LogKind kind, std::string_view line);

// Whether the line is the database server's own last word of a clean end,
// "mariadbd: Shutdown complete" (any path to the program, "mysqld" too), at
// the server's own level and quoting nobody, as the start line is told from a
// client's words. A run of the server that has no such line before the next
// start did not end cleanly (a kill, a power cut, a crash).
bool IsDatabaseShutdownLine(std::string_view line);

// Whether the line is the database server's own last word of a clean end,
// "mariadbd: Shutdown complete" (any path to the program, "mysqld" too), at
// the server's own level and quoting nobody, as the start line is told from a
// client's words. A run of the server that has no such line as its last
// before the next start did not end cleanly (a kill, a power cut, a crash).
bool IsDatabaseShutdownLine(std::string_view line);
// The message of a database server's line that is its own word (level Note or
// System, no quote: see IsDatabaseShutdownLine), without the time stamp, the
// thread and the level; nothing for any other line.
std::optional<std::string_view> DatabaseOwnMessage(std::string_view line);

// A line made fit to show: control bytes other than TAB (what a binary file
// is full of) become ".", and a line longer than `limit` bytes keeps its
// first bytes, never half a character (UTF-8, or the double-byte code pages
// of a Chinese Windows), followed by "…(cut, N bytes)" with N its full
// length. fullLength is the line's length in the file when `bytes` holds only
// its beginning.
std::string DisplayLogLine(std::string_view bytes, uint64_t fullLength, size_t limit);

}  // namespace qx
