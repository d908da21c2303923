/*
 * Checks how a failed start is turned into a few lines worth showing. For the web server, the
 * output of its configuration test is reduced to the lines that matter. For the database server
 * the way is longer: its ini lines give the path of the error log, MarkLog notes the log's state
 * before the start, LogGainedSince returns what came after, and ErrorLogCause picks the error
 * lines from that text. The mark has to be taken before the log changes. Only the log reading
 * tests touch real files, in a temporary folder; the others work on strings.
 */
#include "services/start_diagnosis.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "support/temp_dir.h"

namespace qx::test {
namespace {

using Lines = std::vector<std::string>;

TEST(StartDiagnosis, ErrorLogPathFollowsTheServersOwnRules) {
  struct Case {
    const char* what;
    Lines ini;
    // Empty means that the path cannot be known, as with a relative name and no data folder to
    // join it to.
    std::string expected;
  } cases[] = {
      {"the Windows template: quoted and absolute",
       {"[client]", "port = 3307", "[mysqld]", "datadir = \"C:/qx/mysql/data\"",
        "log-error = \"C:/qx/mysql/data/mysql_error.log\""},
       "C:/qx/mysql/data/mysql_error.log"},
      {"the Linux template",
       {"[mysqld]", "log-error = \"/srv/qx/mysql/logs/error.log\""},
       "/srv/qx/mysql/logs/error.log"},
      {"relative to the data folder",
       {"[mysqld]", "datadir=/srv/qx/data/", "log_error='err/server.log'"},
       "/srv/qx/data/err/server.log"},
      {"no extension gets .err", {"[mysqld]", "log-error=/var/log/maria"}, "/var/log/maria.err"},
      {"absent: the host's name in the data folder",
       {"[mysqld]", "datadir = \"D:\\\\qx\\\\data\""},
       "D:\\qx\\data/qxhost.err"},
      {"given bare: the same default", {"[mysqld]", "datadir=/d", "log-error"}, "/d/qxhost.err"},
      {"a comment after an unquoted value",
       {"[mysqld]", "log-error = /l/e.log # moved"},
       "/l/e.log"},
      {"only [mysqld] counts",
       {"[client]", "log-error=/client.log", "[mysqld]", "datadir=/d", "[mysqldump]",
        "log-error=/dump.log"},
       "/d/qxhost.err"},
      {"the last one wins, across sections",
       {"[MySQLd]", "log-error=/first.log", "[mysql]", "[mysqld]", "log-error=/second.log"},
       "/second.log"},
      {"comments and includes are no options",
       {"[mysqld]", "# log-error=/c.log", "; log-error=/s.log", "!include other.ini",
        "log-error=/real.log"},
       "/real.log"},
      {"relative without a data folder: unknown", {"[mysqld]", "log-error=e.log"}, ""},
      {"no [mysqld] section at all", {"[client]", "port=1"}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // In the row with the host's default name the ini text holds doubled backslashes. They are
    // read as single ones, and the name is joined with a slash, which gives D:\qx\data/qxhost.err.
    // A data folder that already ends in a slash must not get a second one.
    EXPECT_EQ(MysqlErrorLogPath(c.ini, "qxhost"), c.expected);
  }
  // Without a host name the default log cannot be named.
  EXPECT_EQ(MysqlErrorLogPath({"[mysqld]", "datadir=/d"}, ""), "");
}

// "Syntax OK" empties the result even when a warning stands before it, because the test passed.
// Otherwise blank lines are dropped and the first five of the rest are kept.
TEST(StartDiagnosis, ConfigTestShowsWhatIsWrongAndNothingWhenItPassed) {
  // The cut line must end by telling the full length, 500 bytes, so kCauseLineLimit has to stay
  // below 500 for that row to hold.
  const std::string longLine(500, 'x');
  struct Case {
    const char* what;
    Lines output;
    Lines expected;
  } cases[] = {
      {"a syntax error",
       {"", "AH00526: Syntax error on line 12 of C:/stack/apache/conf/httpd.conf:",
        "Invalid command 'Foo', perhaps misspelled or defined by a module not included in the "
        "server configuration",
        "  "},
       {"AH00526: Syntax error on line 12 of C:/stack/apache/conf/httpd.conf:",
        "Invalid command 'Foo', perhaps misspelled or defined by a module not included in the "
        "server configuration"}},
      {"passed", {"Syntax OK", ""}, {}},
      {"passed with a warning",
       {"AH00558: httpd.exe: Could not reliably determine the server's fully qualified domain "
        "name",
        "Syntax OK"},
       {}},
      {"nothing at all", {}, {}},
      {"a handful at most", {"1", "2", "3", "4", "5", "6", "7"}, {"1", "2", "3", "4", "5"}},
      {"long lines are cut",
       {longLine},
       {std::string(kCauseLineLimit, 'x') + "\xE2\x80\xA6(cut, 500 bytes)"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ConfigTestCause(c.output), c.expected);
  }
}

// The bracketed [ERROR] mark decides, so a warning that merely contains the word is left out. Line
// ends may be CRLF or LF, and neither may remain in the result.
TEST(StartDiagnosis, ErrorLogShowsItsErrorLinesOnly) {
  const std::string gained =
      "2024-05-01 10:00:00 0 [Note] Starting MariaDB 10.11.6 as process 42\r\n"
      "2024-05-01 10:00:00 0 [ERROR] mysqld: unknown variable 'qx_broken=1'\r\n"
      "2024-05-01 10:00:00 0 [Warning] an ERROR without brackets\r\n"
      "2024-05-01 10:00:00 0 [ERROR] Aborting\n";
  EXPECT_EQ(ErrorLogCause(gained),
            (Lines{"2024-05-01 10:00:00 0 [ERROR] mysqld: unknown variable 'qx_broken=1'",
                   "2024-05-01 10:00:00 0 [ERROR] Aborting"}));
  EXPECT_EQ(ErrorLogCause("2024-05-01 10:00:00 0 [Note] ready for connections.\n"), Lines{});
  std::string many;
  // Nine errors exceed kMaxCauseLines. The earliest must be kept, as later ones are often only
  // consequences.
  for (int i = 0; i < 9; ++i) many += "[ERROR] " + std::to_string(i) + "\n";
  EXPECT_EQ(ErrorLogCause(many).size(), kMaxCauseLines);
  EXPECT_EQ(ErrorLogCause(many).front(), "[ERROR] 0");
}

TEST(StartDiagnosis, ALogIsReadFromWhereItStoodAndFromItsStartWhenReplaced) {
  TempDir dir;
  const std::string old = "2020-01-01 00:00:00 0 [ERROR] an old failure\r\n";
  const std::string added = "2024-05-01 10:00:00 0 [ERROR] this start's failure\r\n";
  struct Case {
    const char* what;
    std::string before;  // "(missing)": no log yet
    std::string after;   // "(missing)": gone
    std::string gained;
  } cases[] = {
      {"grew", old, old + added, added},
      {"did not change", old, old, ""},
      {"created by the start", "(missing)", added, added},
      {"shrank", old + old, added, added},
      {"replaced by a longer one", old, added + added, added + added},
      {"removed", old, "(missing)", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = dir / "error.log";
    // The rows share one file, so each puts it into its own starting state and removes what the
    // row before left behind.
    if (c.before == "(missing)") {
      std::remove(path.c_str());
    } else {
      dir.Put("error.log", c.before);
    }
    const LogMark mark = MarkLog(path);
    if (c.after == "(missing)") {
      std::remove(path.c_str());
    } else {
      dir.Put("error.log", c.after);
    }
    // Length alone cannot decide the longer replacement: the log goes from 46 to 104 bytes and
    // looks grown, yet all 104 must come back because the old beginning is gone.
    EXPECT_EQ(LogGainedSince(path, mark), c.gained);
  }
  // A folder where the log should be: nothing, and no exception.
  dir.MakeDir("folder.log");
  EXPECT_EQ(LogGainedSince(dir / "folder.log", MarkLog(dir / "folder.log")), "");
}

TEST(StartDiagnosis, ALogReadStopsAtItsBoundAndAtTheLastWholeLine) {
  TempDir dir;
  const std::string path = dir.Put("error.log", "old line\n");
  const LogMark mark = MarkLog(path);
  dir.Put("error.log", "old line\n[ERROR] first\n[ERROR] second is long\n");
  // The added text starts after the 9 bytes of "old line" and its line end. A bound of 20 reaches
  // 6 bytes into the second error, so the result falls back to the first whole line, 14 bytes.
  EXPECT_EQ(LogGainedSince(path, mark, 20), "[ERROR] first\n");
  // One line longer than the bound is kept as far as it goes.
  EXPECT_EQ(LogGainedSince(path, mark, 5), "[ERRO");
}

}  // namespace
}  // namespace qx::test
