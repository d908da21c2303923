// A database server's error log from outside (any bytes, a user name with
// line breaks in an "Access denied" warning) through what a start and a stop
// read of it: how the last run ended, its time, what the server recovered
// and the tables it named. A table name that reaches a statement is a plain
// identifier in backquotes, and a run told clean ends in the server's own
// shutdown line.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/log_lines.h"
#include "fuzz_check.h"
#include "platform/files.h"
#include "services/db_run_log.h"

namespace {

bool Plain(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '$';
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<std::string> lines =
      qx::SplitLines(std::string(reinterpret_cast<const char*>(data), size));

  const qx::DbRunEnd end = qx::ReadRunEnd(lines);
  if (end.clean) {
    FUZZ_CHECK(end.seen);
    size_t last = lines.size();
    while (last > 0 && lines[last - 1].find_first_not_of(" \t\r\n") == std::string::npos) --last;
    FUZZ_CHECK(last > 0 && qx::IsDatabaseShutdownLine(lines[last - 1]));
  }
  if (!end.lastTime.empty()) {
    const std::string& t = end.lastTime;
    FUZZ_CHECK(t.size() == 19 && t[4] == '-' && t[7] == '-' && t[10] == ' ' && t[13] == ':' &&
               t[16] == ':');
  }

  const qx::DbStartFindings found = qx::ReadStartFindings(lines);
  FUZZ_CHECK(found.crashedTables.size() <= qx::kMaxCrashedTables);
  for (const std::string& table : found.crashedTables) {
    const auto quoted = qx::QuotedTableIdentifier(table);
    FUZZ_CHECK(quoted.has_value());
    // "`db`.`table`" and nothing else: no quote, blank or separator inside.
    FUZZ_CHECK(quoted->size() == table.size() + 4 && quoted->front() == '`' &&
               quoted->back() == '`');
    size_t dots = 0;
    for (char c : table) {
      if (c == '.')
        ++dots;
      else
        FUZZ_CHECK(Plain(c));
    }
    FUZZ_CHECK(dots == 1);
  }
  for (const std::string& line : lines) {
    const std::string t = qx::LogLineTime(line);
    FUZZ_CHECK(t.empty() || t.size() == 19);
    if (qx::IsDatabaseShutdownLine(line)) FUZZ_CHECK(line.find('\'') == std::string::npos);
  }
  return 0;
}
