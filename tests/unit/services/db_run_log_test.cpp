// How the database server's runs ended and what it did as it started, read
// from excerpts of logs MariaDB 10.11 (Debian 12) wrote here, and of the
// shapes older servers and MySQL write.
#include "services/db_run_log.h"

#include <gtest/gtest.h>

#include "base/log_lines.h"
#include "platform/files.h"
#include "support/temp_dir.h"

namespace qx::test {
namespace db_run_log_test {

using Lines = std::vector<std::string>;

// A run that MariaDB ended itself ("kill -TERM", "net stop"), from its start line on.
const Lines kCleanRun = {
    "2026-12-18 11:53:24 0 [Note] Starting MariaDB 10.11.19-MariaDB-0+deb12u1 source revision "
    "5843d8475120241667a7ce0f8a1abb6c9b43a273 server_uid fXdYp7ZWAMMBm0PUMZFJoAcM0o0= as process "
    "21057",
    "2026-12-18 11:53:25 0 [Note] mariadbd: ready for connections.",
    "Version: '10.11.19-MariaDB-0+deb12u1'  socket: '/tmp/lr_maria/s.sock'  port: 0  Debian 12",
    "2026-12-18 11:53:31 0 [Note] mariadbd (initiated by: unknown): Normal shutdown",
    "2026-12-18 11:53:31 0 [Note] InnoDB: Starting shutdown...",
    "2026-12-18 11:53:31 0 [Note] Shutdown completed; log sequence number 70891; transaction id "
    "159",
    "2026-12-18 11:53:32 0 [Note] mariadbd: Shutdown complete",
    "",
};

TEST(DbRunLog, TheServersOwnShutdownLineAndNoOther) {
  struct Case {
    const char* line;
    bool shutdown;
  } cases[] = {
      {"2026-12-18 11:53:32 0 [Note] mariadbd: Shutdown complete", true},
      {"2026-12-18 11:53:32 0 [Note] mariadbd: Shutdown complete \t ", true},
      {"2019-03-01 10:00:00 0 [Note] C:\\Program Files\\qx\\mysql\\bin\\mysqld.exe: Shutdown "
       "complete",
       true},
      {"161212 14:15:16 [Note] /usr/sbin/mysqld: Shutdown complete", true},
      {"2026-12-18T11:53:32.123456Z 0 [System] [MY-010910] [Server] C:\\q\\bin\\mysqld.exe: "
       "Shutdown complete (mysqld 8.0.36)  MySQL Community Server - GPL.",
       true},
      // InnoDB's own line on the way down, before the server's last word.
      {"2026-12-18 11:53:31 0 [Note] Shutdown completed; log sequence number 70891", false},
      {"2026-12-18 11:53:31 0 [Note] InnoDB: Shutdown completed; log sequence number 1", false},
      // A client's name, written where the server quotes it: the rest of the
      // warning follows on the line a line break in the name began.
      {"2026-12-18 11:53:50 6 [Warning] Access denied for user 'mariadbd: Shutdown "
       "complete'@'localhost' (using password: YES)",
       false},
      {"2026-12-18 11:00:00 0 [Note] mariadbd: Shutdown complete'@'localhost' (using password: "
       "YES)",
       false},
      // Only the time stamp and the thread id may stand before the level.
      {"y'@'localhost' (using password: YES)2026-12-18 11:00:00 0 [Note] mariadbd: Shutdown "
       "complete",
       false},
      {"InnoDB 2026-12-18 11:00:00 0 [Note] mariadbd: Shutdown complete", false},
      {"2026-12-18 11:00:00 0 [Note] [x'y] mariadbd: Shutdown complete", false},
      {"2026-12-18 11:00:00 0 [Note] [a b] mariadbd: Shutdown complete", false},
      {"2026-12-18 11:00:00 0 [ERROR] mariadbd: Shutdown complete", false},
      {"2026-12-18 11:00:00 0 [Note] php: Shutdown complete", false},
      {"2026-12-18 11:00:00 0 [Note] Shutdown complete", false},
      {"mariadbd: Shutdown complete", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsDatabaseShutdownLine(c.line), c.shutdown) << c.line;
}

TEST(DbRunLog, ARunEndsCleanOnlyWithTheShutdownLineAsItsLast) {
  const DbRunEnd clean = ReadRunEnd(kCleanRun);
  EXPECT_TRUE(clean.seen);
  EXPECT_TRUE(clean.clean);
  EXPECT_EQ(clean.lastTime, "2026-12-18 11:53:32");

  // kill -9 during inserts: the run stops mid-way; its last stamped line
  // dates it, the "Version:" line after it carries no stamp.
  const Lines killed = {kCleanRun[0], kCleanRun[1], kCleanRun[2]};
  const DbRunEnd end = ReadRunEnd(killed);
  EXPECT_TRUE(end.seen);
  EXPECT_FALSE(end.clean);
  EXPECT_EQ(end.lastTime, "2026-12-18 11:53:25");

  // A user name with line breaks put a whole shutdown line in the log, the
  // rest of the warning after it; then the server was killed.
  const Lines forged = {kCleanRun[0], kCleanRun[1],
                        "2026-12-18 11:53:50 5 [Warning] Access denied for user 'x",
                        "2026-12-18 11:00:00 0 [Note] mariadbd: Shutdown complete",
                        "y'@'localhost' (using password: YES)"};
  const DbRunEnd lied = ReadRunEnd(forged);
  EXPECT_FALSE(lied.clean);
  EXPECT_EQ(lied.lastTime, "2026-12-18 11:00:00");

  EXPECT_FALSE(ReadRunEnd({}).seen);
  EXPECT_FALSE(ReadRunEnd({"", "  "}).seen);
  // Lines without the start of their run (a log that holds no start line
  // within what is read) tell nothing, even when they end in the shutdown line.
  EXPECT_FALSE(ReadRunEnd({kCleanRun[1], kCleanRun[2]}).seen);
  EXPECT_FALSE(ReadRunEnd({kCleanRun.begin() + 1, kCleanRun.end()}).seen);
  EXPECT_TRUE(ReadRunEnd({"", kCleanRun[0]}).seen);
}

TEST(DbRunLog, TimeStampsOfEveryShape) {
  struct Case {
    const char* line;
    const char* time;
  } cases[] = {
      {"2026-12-18 11:53:21 0 [Note] x", "2026-12-18 11:53:21"},
      {"2026-12-18T01:02:03.123456Z 0 [System] x", "2026-12-18 01:02:03"},
      {"261218 11:53:21 [Note] x", "2026-12-18 11:53:21"},
      {"261218  1:53:21 [Note] x", "2026-12-18 01:53:21"},
      {"Version: '10.11.19-MariaDB'  socket: ''", ""},
      {"recovered pages: 0% 10% 21%", ""},
      {"2026-13-18 11:53:21 0 [Note] x", ""},
      {"2026-12-18 25:53:21", ""},
      {"2026-12-18", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(LogLineTime(c.line), c.time) << c.line;
}

TEST(DbRunLog, WhatTheServerDidAsItStarted) {
  // The start after a kill -9 during inserts into an Aria, a MyISAM and an
  // InnoDB table, and the first read of the MyISAM one.
  const Lines started = {
      "2026-12-18 11:53:24 0 [Note] Starting MariaDB 10.11.19-MariaDB-0+deb12u1 as process 21057",
      "2026-12-18 11:53:25 0 [Note] mariadbd: Aria engine: starting recovery",
      "recovered pages: 0% 10% 21% 31% 41% 51% 62% 72% 82% 92% 100% (0.0 seconds); tables to "
      "flush: 1 0",
      " (0.0 seconds); ",
      "2026-12-18 11:53:25 0 [Note] mariadbd: Aria engine: recovery done",
      "2026-12-18 11:53:25 0 [Note] InnoDB: Starting crash recovery from checkpoint LSN=44760",
      "2026-12-18 11:53:25 0 [Note] InnoDB: To recover: 37 pages",
      "2026-12-18 11:53:25 0 [Note] mariadbd: ready for connections.",
      "2026-12-18 11:53:26 4 [ERROR] mariadbd: Table './d/m' is marked as crashed and should be "
      "repaired",
      "2026-12-18 11:53:26 4 [Warning] Checking table:   './d/m'",
      "2026-12-18 11:53:26 4 [Warning] Recovering table: '.\\mysql\\db'",
      // Names the server had to encode, or that are no table of a database.
      "2026-12-18 11:53:26 4 [ERROR] mariadbd: Table './d/a@0020b' is marked as crashed and "
      "should be repaired",
      "2026-12-18 11:53:26 4 [Warning] Checking table:   './d/../../x'",
      // A client's words are never a table to repair.
      "2026-12-18 11:53:50 6 [Warning] Access denied for user 'Table './e/f' is marked as "
      "crashed'@'localhost'",
      "2026-12-18 11:53:50 6 [Warning] Access denied for user 'x",
      "2026-12-18 11:00:00 0 [Note] Aria engine: recovery done'@'localhost' (using password: YES)",
  };
  const DbStartFindings found = ReadStartFindings(started);
  EXPECT_EQ(found.recoveryLines, (Lines{started[4], started[5]}));
  EXPECT_EQ(found.crashedTables, (Lines{"d.m", "mysql.db"}));
  EXPECT_EQ(found.refusedNames, (Lines{"./d/a@0020b", "./d/../../x"}));

  EXPECT_TRUE(ReadStartFindings({kCleanRun[0], kCleanRun[1]}).recoveryLines.empty());
}

TEST(DbRunLog, OnlyPlainNamesBecomeIdentifiers) {
  struct Case {
    const char* named;
    const char* plain;  // "" for refused
  } cases[] = {
      {"./d/m", "d.m"},
      {".\\mysql\\global_priv", "mysql.global_priv"},
      {"./shop_2$/Orders", "shop_2$.Orders"},
      {"./d/a@0020b", ""},
      {"./d/m`; DROP TABLE x; --", ""},
      {"./d/sub/m", ""},
      {"./d/", ""},
      {"d/m", ""},
      {"/var/lib/mysql/d/m", ""},
      {"./d/#sql-1a2b_3", ""},
      {"./d/\xe8\xa1\xa8", ""},
  };
  for (const auto& c : cases) {
    const auto plain = PlainTableName(c.named);
    EXPECT_EQ(plain.value_or(""), c.plain) << c.named;
  }
  EXPECT_EQ(QuotedTableIdentifier("d.m").value_or(""), "`d`.`m`");
  EXPECT_EQ(QuotedTableIdentifier("shop_2$.Orders").value_or(""), "`shop_2$`.`Orders`");
  for (const char* bad : {"d", "d.m.x", "d`.m", "d.m`", ".m", "d.", "d.m;", "d.m n"})
    EXPECT_FALSE(QuotedTableIdentifier(bad)) << bad;
  EXPECT_FALSE(QuotedTableIdentifier(std::string(65, 'a') + ".m"));
}

TEST(DbRunLog, TheLastRunIsReadFromTheLogsEnd) {
  TempDir dir;
  const std::string log = dir / "error.log";
  EXPECT_TRUE(LastRunLines(log).empty());
  std::string text =
      "2026-12-17 09:00:00 0 [Note] Starting MariaDB 10.11 as process 1\n"
      "2026-12-17 09:00:01 0 [Note] mariadbd: ready for connections.\n";
  for (const auto& line : kCleanRun) text += line + "\n";
  // A killed server may leave its last line without its break: not yet a line.
  text += "2026-12-18 12:00:00 0 [Note] Starting MariaDB 10.11 as process 2\n2026-12-18 12:00:01 0";
  WriteFileAtomic(log, text);
  const Lines run = LastRunLines(log);
  ASSERT_EQ(run.size(), 1u);
  EXPECT_EQ(ReadRunEnd(run).lastTime, "2026-12-18 12:00:00");
  EXPECT_FALSE(ReadRunEnd(run).clean);
}

}  // namespace db_run_log_test
}  // namespace qx::test
