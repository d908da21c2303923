#pragma once
// What the database server's error log tells of how its runs ended and of
// what it did as it started: text only, so it is checked on literal excerpts.
// A run is the lines from one start line (base/log_lines.h) to the next.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qx {

// The end of one run of the server, as its lines tell it.
struct DbRunEnd {
  bool seen = false;     // the lines are a run: they begin with its start line
  bool clean = false;    // its last line is the server's own shutdown line
  std::string lastTime;  // the time stamp of its last stamped line, "YYYY-MM-DD HH:MM:SS"
};

// The lines of one run, oldest first, from its start line. A shutdown line only counts as the run's
// last line: one with anything after it was someone's words (a user name
// holding line breaks), followed by the rest of what they were quoted in.
DbRunEnd ReadRunEnd(const std::vector<std::string>& runLines);

// The time stamp a line begins with, as "YYYY-MM-DD HH:MM:SS": MariaDB's
// "2026-12-18 11:53:21", MySQL's "2026-12-18T11:53:21.123456Z" and the old
// "261218 11:53:21" (also " 1:53:21"). Empty when the line begins with none.
std::string LogLineTime(std::string_view line);

// What the server did as this run started, from its lines since the start.
struct DbStartFindings {
  // The server's lines that say it recovered by itself (Aria, InnoDB), as it wrote them.
  std::vector<std::string> recoveryLines;
  // "db.table" of each table it named crashed, checked or recovered, once each,
  // in the order first named; only plain names (PlainTableName).
  std::vector<std::string> crashedTables;
  // Names it gave that are no plain db.table name, kept to be told, never used.
  std::vector<std::string> refusedNames;
};
DbStartFindings ReadStartFindings(const std::vector<std::string>& lines);

// The most tables one start's findings hold: a log full of them is told, not
// repaired table by table.
inline constexpr size_t kMaxCrashedTables = 50;

// "db.table" from the server's way of naming a table's files ("./db/table",
// ".\db\table"), or nothing when either part is not plain: ASCII letters,
// digits, "_" and "$", at most 64 bytes (a name the server had to encode into
// its file name, "@0020" for a blank, is refused rather than guessed at).
std::optional<std::string> PlainTableName(std::string_view named);
// "`db`.`table`" for a plain "db.table"; nothing for anything else.
std::optional<std::string> QuotedTableIdentifier(std::string_view dbDotTable);

// The lines of the log's last run as the log view reads them (base/log_tail.h:
// from its last start line, bounded, complete lines only, control bytes shown
// as "."). A run longer than the reader keeps has lost its start line and is
// no run for ReadRunEnd. Nothing when the log is missing or cannot be read. Never throws.
std::vector<std::string> LastRunLines(const std::string& errorLog);

}  // namespace qx
