// The known causes of a failed start, each shown by the lines the servers
// really print for it (Debian's apache2 and mariadbd, Apache and MySQL on
// Windows), and the advice line in the user's language.
#include "services/start_advice.h"

#include <gtest/gtest.h>

#include "base/language.h"
#include "fakes/fake_platform.h"
#include "fakes/fake_ui.h"
#include "services/start_advice_table.h"

namespace qx::test {
namespace {

// Finds the source root from this file's own path by cutting off one part per turn: for
// /w/tests/unit/services/start_advice_test.cpp the four cuts remove the file name, services, unit
// and tests and leave /w. The count is tied to how deep this file lies, so moving it to another
// folder level means changing the 4. The result has no trailing separator; the caller starts its
// own part with one.
std::string AdviceSourceDir() {
  std::string path = __FILE__;  // <root>/tests/unit/services/<this file>
  // Either separator may occur, depending on how the compiler was given the path. With none left,
  // find_last_of gives npos and substr keeps the string whole, so a short path does not throw.
  for (int i = 0; i < 4; ++i) path = path.substr(0, path.find_last_of("/\\"));
  return path;
}

struct AdviceCase {
  const char* what;
  Server server;
  std::vector<std::string> lines;
  const char* key;  // nullptr: no known cause
  // Compared whole and in order with the match's values. A row that leaves it out therefore claims
  // that the match carries no values at all, not that they do not matter. Rows with a null key do
  // not reach that comparison.
  std::vector<std::string> values{};
};

// Serves two tests: one runs the rows through the matcher, the other looks for causes without a
// row. The static is built on the first call and lives on, so the returned reference stays valid.
const std::vector<AdviceCase>& AdviceCases() {
  // Some rows share a line but expect different keys, which fixes the precedence between causes.
  // Aria's failed registration stands in both the second-server row and the damaged control file
  // row, yet the lock must give adviceDbInUse. AH00526 also opens the DocumentRoot row, where the
  // more exact cause must win, and AH00015 stands in both a port row and a log folder row. A
  // change to the table's order or search texts can break one of these while the row it was made
  // for still passes.
  static const std::vector<AdviceCase> cases = {
      // ---- the database server: what its error log gains ----
      {"a second server on the same data (MariaDB)",
       Server::kDatabase,
       {"2026-12-15 21:39:24 0 [Note] Starting MariaDB 10.11.19-MariaDB-0+deb12u1 as process 5",
        "2026-12-15 21:39:29 0 [ERROR] mariadbd: Can't lock aria control file "
        "'/q/mysql/data/aria_log_control' for exclusive use, error: 11. Will retry for 30 seconds",
        "2026-12-15 21:39:59 0 [ERROR] mariadbd: Got error 'Could not get an exclusive lock; file "
        "is probably in use by another process' when trying to use aria control file "
        "'/q/mysql/data/aria_log_control'",
        "2026-12-15 21:39:59 0 [ERROR] Plugin 'Aria' registration as a STORAGE ENGINE failed.",
        "2026-12-15 21:39:59 0 [ERROR] InnoDB: Unable to lock ./ibdata1 error: 11",
        "2026-12-15 21:39:59 0 [ERROR] Could not open mysql.plugin table: \"Unknown storage "
        "engine 'Aria'\". Some plugins may be not loaded",
        "2026-12-15 21:39:59 0 [ERROR] Failed to initialize plugins.",
        "2026-12-15 21:39:59 0 [ERROR] Aborting"},
       "message/adviceDbInUse"},
      {"a second server on the same InnoDB files (MySQL on Windows)",
       Server::kDatabase,
       {"2024-03-01T10:00:00.123456Z 0 [ERROR] InnoDB: Unable to lock .\\ibdata1 error: 33",
        "2024-03-01T10:00:00.123456Z 0 [Note] InnoDB: Check that you do not already have another "
        "mysqld process using the same InnoDB data or log files."},
       "message/adviceDbInUse"},
      {"a damaged Aria control file",
       Server::kDatabase,
       {"2026-12-15 21:40:05 0 [ERROR] mariadbd: Got error 'Missing valid id at start of file. "
        "File is not a valid aria control file' when trying to use aria control file "
        "'/q/mysql/data/aria_log_control'",
        "2026-12-15 21:40:05 0 [ERROR] Plugin 'Aria' registration as a STORAGE ENGINE failed.",
        "2026-12-15 21:40:06 0 [ERROR] Failed to initialize plugins."},
       "message/adviceDbDamaged"},
      {"a damaged InnoDB redo log",
       Server::kDatabase,
       {"2026-12-15 21:40:29 0 [ERROR] InnoDB: Invalid log header checksum",
        "2026-12-15 21:40:29 0 [ERROR] InnoDB: Plugin initialization aborted with error Data "
        "structure corruption",
        "2026-12-15 21:40:29 0 [ERROR] Plugin 'InnoDB' registration as a STORAGE ENGINE failed."},
       "message/adviceDbInnodbDamaged"},
      {"a damaged InnoDB system tablespace",
       Server::kDatabase,
       {"2026-12-15 21:40:28 0 [ERROR] InnoDB: The data file './ibdata1' has the wrong space ID. "
        "It should be 0, but 0 was found"},
       "message/adviceDbInnodbDamaged"},
      {"a crashed system table (MariaDB, Aria's recovery off)",
       Server::kDatabase,
       {"2026-12-18 11:55:23 0 [ERROR] mariadbd: Got error '145 \"Table was marked as crashed and "
        "should be repaired\"' for './mysql/global_priv'",
        "2026-12-18 11:55:23 0 [ERROR] Fatal error: Can't open and lock privilege tables: Got "
        "error "
        "'145 \"Table was marked as crashed and should be repaired\"' for './mysql/global_priv'"},
       "message/adviceDbSystemTablesCrashed",
       {"./mysql/global_priv"}},
      {"a crashed system table (MySQL on Windows)",
       Server::kDatabase,
       {"2024-03-01T10:00:00Z 0 [ERROR] Table '.\\mysql\\db' is marked as crashed and should be "
        "repaired"},
       "message/adviceDbSystemTablesCrashed",
       {".\\mysql\\db"}},
      {"a crashed table of the user's",
       Server::kDatabase,
       {"2026-12-18 11:55:23 0 [ERROR] mariadbd: Table './shop/orders' is marked as crashed and "
        "should be repaired"},
       "message/adviceDbDamaged"},
      {"a damaged coordinator log",
       Server::kDatabase,
       {"2026-12-18 12:00:00 0 [ERROR] Bad magic header in tc log",
        "2026-12-18 12:00:00 0 [ERROR] Can't init tc log"},
       "message/adviceDbTcLog"},
      {"an unknown option (MariaDB)",
       Server::kDatabase,
       {"2026-12-15 21:38:11 0 [ERROR] mariadbd: unknown variable 'qx-bogus=1'",
        "2026-12-15 21:38:11 0 [ERROR] Aborting"},
       "message/adviceDbUnknownOption",
       {"qx-bogus=1"}},
      {"an unknown switch (MariaDB)",
       Server::kDatabase,
       {"2026-12-15 21:41:00 0 [ERROR] mariadbd: unknown option '--qx-bogus'"},
       "message/adviceDbUnknownOption",
       {"--qx-bogus"}},
      {"an unknown option (MySQL 8 on Windows)",
       Server::kDatabase,
       {"2024-03-01T10:00:00.123456Z 0 [ERROR] [MY-000067] [Server] unknown variable "
        "'query_cache_size=0'."},
       "message/adviceDbUnknownOption",
       {"query_cache_size=0"}},
      {"an invalid value",
       Server::kDatabase,
       {"2026-12-15 21:41:03 0 [ERROR] mariadbd: Error while setting value 'BOGUS' to 'sql_mode'"},
       "message/adviceDbUnknownOption",
       {"sql_mode"}},
      {"the port in use",
       Server::kDatabase,
       {"2026-12-15 21:39:21 0 [ERROR] Can't start server: Bind on TCP/IP port. Got error: 98: "
        "Address already in use",
        "2026-12-15 21:39:21 0 [ERROR] Do you already have another server running on port: 3398 ?",
        "2026-12-15 21:39:21 0 [ERROR] Aborting"},
       "message/adviceDbPortInUse"},
      {"the port in use (MySQL on Windows)",
       Server::kDatabase,
       {"2024-03-01T10:00:00Z 0 [ERROR] Do you already have another mysqld server running on "
        "port: 3306 ?"},
       "message/adviceDbPortInUse"},
      {"a data folder that cannot be written",
       Server::kDatabase,
       {"2026-12-15 21:40:19 0 [Warning] Can't create test file '/q/mysql/data/vm.lower-test' "
        "(Errcode: 13 \"Permission denied\")",
        "2026-12-15 21:40:19 0 [ERROR] mariadbd: Can't create/write to file './ddl_recovery.log' "
        "(Errcode: 13 \"Permission denied\")",
        "2026-12-15 21:40:19 0 [ERROR] DDL_LOG: Failed to create ddl log file: ./ddl_recovery.log"},
       "message/adviceDbNotWritable"},
      {"a data folder without access rights (MySQL on Windows)",
       Server::kDatabase,
       {"2024-03-01 10:00:00 0 [ERROR] InnoDB: Operating system error number 5 in a file "
        "operation.",
        "2024-03-01 10:00:00 0 [ERROR] InnoDB: The error means mysqld does not have the access "
        "rights to the directory."},
       "message/adviceDbNotWritable"},
      {"system tables missing",
       Server::kDatabase,
       {"2026-12-15 21:40:31 0 [ERROR] InnoDB: Operating system error number 2 in a file "
        "operation.",
        "2026-12-15 21:40:31 0 [ERROR] Could not open mysql.plugin table: \"Table 'mysql.plugin' "
        "doesn't exist\". Some plugins may be not loaded",
        "2026-12-15 21:40:31 0 [ERROR] Fatal error: Can't open and lock privilege tables: Table "
        "'mysql.db' doesn't exist"},
       "message/adviceDbSystemTables"},
      {"system tables of an older version",
       Server::kDatabase,
       {"2024-03-01 10:00:00 0 [ERROR] Column count of mysql.proc is wrong. Expected 21, found "
        "20. Created with MariaDB 100108, now running 101106. Please use mariadb-upgrade to fix "
        "this error"},
       "message/adviceDbSystemTables"},
      {"a buffer pool larger than memory",
       Server::kDatabase,
       {"2026-12-15 21:38:12 0 [ERROR] InnoDB: Cannot map innodb_buffer_pool_size_max=1047527424m",
        "2026-12-15 21:38:12 0 [ERROR] InnoDB: Plugin initialization aborted with error Generic "
        "error"},
       "message/adviceDbBufferPool"},
      {"a buffer pool larger than memory (Windows)",
       Server::kDatabase,
       {"2024-03-01 10:00:00 0 [ERROR] InnoDB: Cannot allocate memory for the buffer pool"},
       "message/adviceDbBufferPool"},
      {"a plugin that will not load",
       Server::kDatabase,
       {"2026-12-15 21:40:44 0 [ERROR] mariadbd: Can't open shared library "
        "'/usr/lib/mysql/plugin/ha_qxnope.so' (errno: 2, cannot open shared object file: No such "
        "file or directory)",
        "2026-12-15 21:40:44 0 [ERROR] Couldn't load plugins from 'ha_qxnope.so'."},
       "message/adviceDbPlugin"},
      {"a start that logged nothing known",
       Server::kDatabase,
       {"2026-12-15 21:38:12 0 [ERROR] Unknown/unsupported storage engine: NOPE",
        "2026-12-15 21:38:12 0 [ERROR] Aborting"},
       nullptr},
      // A web server's words mean nothing from the database server.
      {"the other server's words",
       Server::kDatabase,
       {"AH00526: Syntax error on line 12 of /q/apache/conf/httpd.conf:"},
       nullptr},

      // ---- the web server: what its configuration test prints ----
      {"a misspelled directive",
       Server::kWeb,
       {"AH00526: Syntax error on line 9 of /q/apache/conf/httpd.conf:",
        "Invalid command 'QxBroken', perhaps misspelled or defined by a module not included in "
        "the server configuration"},
       "message/adviceWebSyntax",
       {"/q/apache/conf/httpd.conf", "9"}},
      {"a misspelled directive on Windows",
       Server::kWeb,
       {"AH00526: Syntax error on line 212 of C:/quorix/apache/conf/httpd.conf:",
        "Invalid command 'Foo', perhaps misspelled or defined by a module not included in the "
        "server configuration"},
       "message/adviceWebSyntax",
       {"C:/quorix/apache/conf/httpd.conf", "212"}},
      {"a module file missing",
       Server::kWeb,
       {"apache2: Syntax error on line 10 of /q/apache/conf/httpd.conf: Cannot load "
        "/usr/lib/apache2/modules/mod_qxnope.so into server: "
        "/usr/lib/apache2/modules/mod_qxnope.so: cannot open shared object file: No such file or "
        "directory"},
       "message/adviceWebModuleMissing",
       {"/usr/lib/apache2/modules/mod_qxnope.so"}},
      {"a module file missing on Windows",
       Server::kWeb,
       {"httpd.exe: Syntax error on line 178 of C:/quorix/apache/conf/httpd.conf: Cannot load "
        "C:/quorix/php/php8apache2_4.dll into server: The specified module could not be found."},
       "message/adviceWebModuleMissing",
       {"C:/quorix/php/php8apache2_4.dll"}},
      {"a module built against another runtime",
       Server::kWeb,
       {"httpd.exe: Syntax error on line 178 of C:/quorix/apache/conf/httpd.conf: Cannot load "
        "C:/quorix/php/php8apache2_4.dll into server: The specified procedure could not be "
        "found."},
       "message/adviceWebRuntimeMissing"},
      {"a library the server needs missing",
       Server::kWeb,
       {"apache2: error while loading shared libraries: libapr-1.so.0: cannot open shared object "
        "file: No such file or directory"},
       "message/adviceWebRuntimeMissing"},
      {"ServerRoot missing",
       Server::kWeb,
       {"apache2: Syntax error on line 1 of /q/apache/conf/httpd.conf: ServerRoot must be a valid "
        "directory"},
       "message/adviceWebServerRoot"},
      {"DocumentRoot missing",
       Server::kWeb,
       {"AH00526: Syntax error on line 11 of /q/apache/conf/httpd.conf:",
        "DocumentRoot '/q/htdocs' is not a directory, or is not readable"},
       "message/adviceWebDocumentRoot",
       {"/q/htdocs"}},
      {"the log folder missing",
       Server::kWeb,
       {"(2)No such file or directory: AH02291: Cannot access directory '/q/apache/logs/' for "
        "main error log",
        "AH00014: Configuration check failed"},
       "message/adviceWebLogFolder"},
      {"the log folder not writable",
       Server::kWeb,
       {"(13)Permission denied: AH00091: apache2: could not open error log file "
        "/q/apache/logs/error.log.",
        "AH00015: Unable to open logs"},
       "message/adviceWebLogFolder"},
      {"the port in use, which also fails to open the logs",
       Server::kWeb,
       {"(98)Address already in use: AH00072: make_sock: could not bind to address [::]:8096",
        "(98)Address already in use: AH00072: make_sock: could not bind to address 0.0.0.0:8096",
        "no listening sockets available, shutting down", "AH00015: Unable to open logs"},
       "message/adviceWebPortInUse",
       {"[::]:8096"}},
      {"the port in use on Windows",
       Server::kWeb,
       {"(OS 10048)Only one usage of each socket address (protocol/network address/port) is "
        "normally permitted.  : AH00072: make_sock: could not bind to address 0.0.0.0:80",
        "AH00451: no listening sockets available, shutting down"},
       "message/adviceWebPortInUse",
       {"0.0.0.0:80"}},
      {"a configuration that passed", Server::kWeb, {"Syntax OK"}, nullptr},
      {"the other server's words",
       Server::kWeb,
       {"2026-12-15 21:38:11 0 [ERROR] mariadbd: unknown variable 'qx-bogus=1'"},
       nullptr},
  };
  return cases;
}

TEST(StartAdvice, EachKnownCauseIsRecognisedByTheLinesTheServersPrint) {
  for (const auto& c : AdviceCases()) {
    SCOPED_TRACE(c.what);
    // All lines of a row go in together, as one server's output. The name inside a line can decide
    // too: './mysql/global_priv' gives adviceDbSystemTablesCrashed with that name as its value,
    // while './shop/orders' in much the same words gives adviceDbDamaged and no value. The
    // backslash spelling '.\mysql\db' must count as a system table as well.
    const auto match = MatchKnownCause(c.server, c.lines);
    if (!c.key) {
      // The streamed part is evaluated only when the expectation fails, which is just when a match
      // exists. Reading match->key here therefore does not touch an empty result.
      EXPECT_FALSE(match) << match->key;
      continue;
    }
    // ASSERT, because the next two lines read through the match. A failure leaves the whole test,
    // so later rows are not tried in that run; the trace tells which row stopped it.
    ASSERT_TRUE(match);
    EXPECT_EQ(match->key, c.key);
    EXPECT_EQ(match->values, c.values);
  }
}

// Works from the table back to the rows, so a cause added to KnownCauses without a row in
// AdviceCases fails here under its key. Coverage is judged by key alone: one row covers each cause
// that carries its key.
TEST(StartAdvice, EveryCauseOfTheTableIsCoveredByACase) {
  // A row no real line reaches is a row nobody has checked.
  for (const KnownCause& cause : KnownCauses()) {
    bool covered = false;
    // Rows with a null key stand for no cause and are passed over before the comparison.
    for (const auto& c : AdviceCases()) covered = covered || (c.key && c.key == cause.key);
    EXPECT_TRUE(covered) << cause.key;
  }
}

// Each line stands alone here, without the rest of a log, and must still be enough to reach both
// the cause and its step. The unknown variable is the counterpart: a match is required for it as
// well, but its step is kNone, since the advice leaves correcting the option to the user.
TEST(StartAdvice, DamageNamesTheRepairStepThatMendsIt) {
  // The repair reads the same table: a cause and its step are one row.
  const struct {
    const char* line;
    RepairStep step;
  } cases[] = {
      {"[ERROR] mariadbd: Got error 'Size of control file is smaller than expected' when trying "
       "to use aria control file '/q/mysql/data/aria_log_control'",
       RepairStep::kAria},
      {"[ERROR] mariadbd: Aria engine: log initialization failed", RepairStep::kAria},
      {"[ERROR] Bad magic header in tc log", RepairStep::kTcLog},
      {"[ERROR] Got error '145 \"Table was marked as crashed and should be repaired\"' for "
       "'./mysql/db'",
       RepairStep::kSystemTables},
      {"[ERROR] InnoDB: Set innodb_force_recovery=1 to ignore corruption.", RepairStep::kInnodb},
      {"[ERROR] mariadbd: unknown variable 'qx=1'", RepairStep::kNone},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    const auto match = MatchKnownCause(Server::kDatabase, {c.line});
    ASSERT_TRUE(match);
    EXPECT_EQ(match->repair, c.step);
  }
}

// Passes no lines, so the exit code is all the matcher can go by. The two large codes must give
// the web server's missing-runtime cause, while 1 and 0 must give none, as an ordinary failure or
// success does not tell why. The same four codes must mean nothing for the database server.
TEST(StartAdvice, TheExitCodeAloneTellsAMissingRuntime) {
  // Windows' loader ends httpd.exe before it prints a word when a DLL is missing.
  const struct {
    // As a 32-bit int the two large codes come out negative: 0xC0000135 is 3221225781 unsigned and
    // -1073741515 here, which is also what the trace prints. The cast is needed, for the braces
    // reject narrowing an unsigned constant that int cannot hold.
    int exitCode;
    bool known;
  } cases[] = {{static_cast<int>(0xC0000135u), true},
               {static_cast<int>(0xC000007Bu), true},
               {1, false},
               {0, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.exitCode);
    const auto web = MatchKnownCause(Server::kWeb, {}, c.exitCode);
    EXPECT_EQ(web.has_value(), c.known);
    // Rows that expect no match have no key to read. A known code that wrongly gives none has
    // already failed the check above.
    if (web) {
      EXPECT_EQ(web->key, "message/adviceWebRuntimeMissing");
    }
    EXPECT_FALSE(MatchKnownCause(Server::kDatabase, {}, c.exitCode));
  }
}

// Pins three tolerances of the matcher: search texts are found in upper case too, a value is
// limited in length, and a value without its closing quote still counts. The upper-case line must
// reach the same key as the "Can't lock aria control file" row of AdviceCases.
TEST(StartAdvice, CaseAndSurroundingTextDoNotHideACause) {
  // Versions differ in case; a value is cut, never the whole line quoted.
  const std::string longOption(4000, 'x');
  const auto upper =
      MatchKnownCause(Server::kDatabase, {"[ERROR] CAN'T LOCK ARIA CONTROL FILE 'x'"});
  ASSERT_TRUE(upper);
  EXPECT_EQ(upper->key, "message/adviceDbInUse");
  const auto cut =
      MatchKnownCause(Server::kDatabase, {"[ERROR] unknown variable '" + longOption + "=1'"});
  ASSERT_TRUE(cut);
  // Only an upper bound is checked, so the exact length of the cut is left open. If the list were
  // empty, at() would throw and fail the test instead of reading past the end.
  EXPECT_LT(cut->values.at(0).size(), 300u);
  // A line that only names the value's marker, with no end to it, still gives the rest.
  const auto open = MatchKnownCause(Server::kDatabase, {"[ERROR] unknown variable 'qx"});
  ASSERT_TRUE(open);
  EXPECT_EQ(open->values, std::vector<std::string>{"qx"});
}

class StartAdviceLanguages : public ::testing::Test {
 protected:
  FakePlatform platform;
  FakeUi ui;
  // Declared after the two fakes because members are built in this order and rt is built from
  // them; it is also destroyed before them.
  Runtime rt{platform, ui};
};

// Follows an option error and a syntax error through matching, translation and filling in of the
// values. The server's lines stay the same in each pass, so qx-bogus=1, the path and the 9 must
// come through unchanged while the sentence around them changes language.
TEST_F(StartAdviceLanguages, TheAdviceNamesWhatTheLinesNamedInTheUsersLanguage) {
  const std::vector<std::string> option = {"[ERROR] mariadbd: unknown variable 'qx-bogus=1'"};
  const std::vector<std::string> syntax = {
      "AH00526: Syntax error on line 9 of C:/quorix/apache/conf/httpd.conf:",
      "Invalid command 'QxBroken', perhaps misspelled"};
  // zh_cn has to stay the first row, since the check ahead of the loop takes cases[0] as the
  // built-in text. The sentences are compared whole, so a new wording in a catalogue has to be
  // repeated here, and for zh_cn in the built-in text too.
  const struct {
    const char* code;
    std::string optionAdvice, syntaxAdvice;
  } cases[] = {
      {"zh_cn",
       "建议：数据库服务器不认识 my.ini 中的选项 qx-bogus=1，或它的值无效。请在 my.ini "
       "的模板中改正或删除它，然后再启动。",
       "建议：请改正 C:/quorix/apache/conf/httpd.conf 第 9 行的配置错误（见上方的说明），"
       "然后再启动。"},
      {"zh_tw",
       "建議：資料庫伺服器不認得 my.ini 中的選項 qx-bogus=1，或它的值無效。請在 my.ini "
       "的範本中改正或刪除它，然後再啟動。",
       "建議：請改正 C:/quorix/apache/conf/httpd.conf 第 9 行的設定錯誤（見上方的說明），"
       "然後再啟動。"},
      {"en",
       "Advice: the database server does not know the option qx-bogus=1 in my.ini, or its value "
       "is invalid. Correct or remove it in the my.ini template, then start again.",
       "Advice: correct the configuration error in C:/quorix/apache/conf/httpd.conf at line 9 "
       "(see the lines above), then start again."},
  };
  // Before any catalogue is read, the built-in text answers.
  EXPECT_EQ(AdviceFor(rt, Server::kDatabase, option), cases[0].optionAdvice);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    // Points at the runner folder of the source tree, so the expected sentences are checked
    // against the catalogues kept there.
    LoadLanguage(rt, c.code, AdviceSourceDir() + "/runner/");
    // One Runtime serves all three passes. If a load did not take effect, the comparisons below
    // would judge the text of another language and hide the real failure, so the test stops here.
    ASSERT_EQ(rt.CurrentLanguage, c.code);
    EXPECT_EQ(AdviceFor(rt, Server::kDatabase, option), c.optionAdvice);
    EXPECT_EQ(AdviceFor(rt, Server::kWeb, syntax), c.syntaxAdvice);
    // Without a known cause the answer is an empty string, not a bare "Advice:" with nothing after
    // it, so a caller can tell that there is nothing to show.
    EXPECT_EQ(AdviceFor(rt, Server::kWeb, {"Syntax OK"}), "");
  }
}

}  // namespace
}  // namespace qx::test
