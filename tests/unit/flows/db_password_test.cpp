/*
 * Tests changing the database password, from the line in the PHP configuration file to the SQL
 * sent to the server. The first tests take the pieces alone: the password line, the SQL dialect,
 * the client's output, quoting. The DbPasswordTest cases then run the whole change against a
 * simulated server: the stored password logs in, the accounts are changed, a further login checks
 * the new password, and the configuration files are rewritten last. That order decides what must
 * hold after each kind of failure.
 */
#include "flows/db_password.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <filesystem>

#include "site/auth.h"
#include "site/mysql_client.h"
#include "site/mysql_dialect.h"
#include "site/php_password_line.h"
#include "support/install_folder.h"
#include "support/site_world.h"

namespace qx::test {
namespace {

const char kOldVersion[] =
    "mysqld.exe  Ver 5.6.21 for Win64 on x86_64 (MySQL Community Server (GPL))";
const char kNewVersion[] =
    "mysqld.exe  Ver 8.0.36 for Win64 on x86_64 (MySQL Community Server - GPL)";

std::string ConfigWith(const std::string& passwordLine) {
  return "<?php\r\n$config->db->host        = '127.0.0.1';\r\n$config->db->port        = "
         "'3306';\r\n" +
         passwordLine + "\r\n$config->db->name        = 'quorix';\r\n";
}

// nullopt means the line sets no readable password, while an empty string is a password that is
// set but empty. The match may start in mid-line, and the two quotes may differ around plain word
// characters.
TEST(PhpPasswordLine, ReadsThePatternAndWhatTheWriterWrites) {
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {"$config->db->password = 'abc_123';", "abc_123"},
      {"$config->db->password=\"abc\";", "abc"},
      {"$config->db->password\t =  'mixed\";", "mixed"},
      {"$config->db->password = \"mixed';", "mixed"},
      {"  $config->db->password = ''; // none", ""},
      {"$config->db->password    = 'it\\'s \\\\ ok';", "it's \\ ok"},
      {"$config->db->password = 'spaced' ;", "spaced"},
      {"$config->db->password = 'a\\nb';", "a\\nb"},       // PHP keeps other backslashes
      {"$config->db->password = \"a b\";", std::nullopt},  // only \w between double quotes
      {"$config->db->password = 'abc'", std::nullopt},     // no semicolon
      {"$config->db->password = getenv('X');", std::nullopt},
      {"$config->db->user = 'root';", std::nullopt},
      {"$x = 1; $config->db->password = 'second';", "second"},
  };
  for (const auto& [line, expected] : cases) EXPECT_EQ(ParsePasswordLine(line), expected) << line;
}

TEST(PhpPasswordLine, WriterRoundTripsAnyText) {
  for (const std::string pw :
       {"plain", "it's", "back\\slash\\", "\\'", "a;b", "100%", "密码", "\"dq\"", "  spaces  "}) {
    const std::string line = PhpPasswordLine(pw);
    // $config->db->password has 21 characters; four blanks follow, so the equals sign has index
    // 25.
    EXPECT_EQ(line.find('='), 25u);  // the 26th character, as the port line
    EXPECT_EQ(ParsePasswordLine(line), pw) << line;
  }
}

TEST(MySqlDialect, PicksTheStatementsByVersion) {
  // MySQL turns New at 5.7.6, MariaDB by 10.2.0, compared number by number, so 10.11 is newer than
  // 10.2. In 5.5.5-10.4.8-MariaDB the leading 5.5.5 is passed over and 10.4.8 decides. Text with
  // no version gives Unknown.
  const std::pair<std::string, PasswordDialect> cases[] = {
      {kOldVersion, PasswordDialect::Old},
      {"mysqld  Ver 5.7.5-m15 for Win64", PasswordDialect::Old},
      {"mysqld  Ver 5.7.6 for Win64", PasswordDialect::New},
      {"mysqld  Ver 5.7.44 for Linux", PasswordDialect::New},
      {kNewVersion, PasswordDialect::New},
      {"mysqld  Ver 10.1.48-MariaDB for Win64 on AMD64 (mariadb.org binary distribution)",
       PasswordDialect::Old},
      {"mysqld  Ver 10.2.0-MariaDB for Win64", PasswordDialect::New},
      {"mysqld  Ver 10.11.6-MariaDB-0+deb12u1 for debian-linux-gnu on x86_64 (Debian 12)",
       PasswordDialect::New},
      {"mysqld  Ver 5.5.5-10.4.8-MariaDB for Win64", PasswordDialect::New},
      {"mysqld  Ver 11.0.2-MariaDB", PasswordDialect::New},
      {"", PasswordDialect::Unknown},
      {"mysqld: unknown option", PasswordDialect::Unknown},
  };
  for (const auto& [text, dialect] : cases) EXPECT_EQ(DialectForVersion(text), dialect) << text;
}

TEST(MySqlDialect, AccountRowsAreRootAndQuorixOnly) {
  // The client prints backslashes doubled, so host\\name in its output means host\name. The user
  // is compared after unquoting: 'ro''ot' is ro'ot and drops out. The result lists root before
  // quorix, although quorix comes first here.
  const std::vector<std::string> lines = {
      "'quorix'@'%'", "''@'localhost'",        "'mariadb.sys'@'localhost'",
      "'root'@'::1'", "'root'@'host\\\\name'", "mysql: [Warning] noise",
      "'ro''ot'@'x'", "'root'@'localhost'"};
  using Row = std::pair<std::string, std::string>;
  EXPECT_EQ(ParseAccountRows(lines),
            (std::vector<Row>{
                {"root", "::1"}, {"root", "host\\name"}, {"root", "localhost"}, {"quorix", "%"}}));
  EXPECT_EQ(AlterUserStatement("root", "%", "a'b\\"),
            "ALTER USER 'root'@'%' IDENTIFIED BY 'a''b\\\\';");
}

// Every line counts, in any case; so does the exit code.
TEST(MySqlClientJudging, AnyErrorLineOrExitCodeFails) {
  struct Case {
    std::vector<std::string> lines;
    int exitCode;
    bool failed;
    // What the user gets to read: a line that mentions an error, even behind a warning, else a
    // line of output, else the exit code.
    std::string shown;
  } cases[] = {
      {{}, 0, false, "exit code 0"},
      {{"mysql: [Warning] Using a password is insecure."},
       0,
       false,
       "mysql: [Warning] Using a password is insecure."},
      {{"mysql: [Warning] x", "ERROR 1045 (28000): Access denied"},
       1,
       true,
       "ERROR 1045 (28000): Access denied"},
      {{"Warning first", "something Error-ish later"}, 0, true, "something Error-ish later"},
      {{"all fine"}, 1, true, "all fine"},
      {{}, 2, true, "exit code 2"},
  };
  for (const auto& c : cases) {
    CommandOutput out{c.lines, c.exitCode};
    EXPECT_EQ(ClientFailed(out), c.failed) << c.shown;
    EXPECT_EQ(ClientErrorLine(out), c.shown);
  }
  EXPECT_EQ(ClientErrorCode("ERROR 1396 (HY000) at line 2: Operation ALTER USER failed"), 1396);
  EXPECT_EQ(ClientErrorStatementLine("ERROR 1396 (HY000) at line 2: Operation"), 2);
  EXPECT_EQ(ClientErrorStatementLine("ERROR 1045 (28000): Access denied"), 0);
}

// Passwords with characters that mean something to SQL, PHP or an option file. The static list
// lives until the program ends, so the returned reference stays valid.
const std::vector<std::string>& AwkwardPasswords() {
  static const std::vector<std::string> list = {
      "with space",
      "it's",
      "dq\"x",
      "back\\slash",
      "ends\\",
      "\\'",
      "';DROP TABLE x;--",
      "a;b;c",
      "100%_x",
      "#hash",
      "密码Ünï",
      " lead and trail ",
      "'",
      "\"",
      "\\",
      std::string(1000, 'L'),
  };
  return list;
}

// The literal ends where it should whatever the server's backslash mode.
TEST(MySqlClientQuoting, LiteralsAndOptionValuesRoundTrip) {
  for (const auto& pw : AwkwardPasswords()) {
    const std::string statement = "X " + SqlStringLiteral(pw) + ";";
    // X and the blank take indexes 0 and 1, so the literal opens at 2. ReadSqlLiteral moves pos
    // past the closing quote, leaving only the semicolon.
    size_t pos = 2;
    std::string value;
    ASSERT_TRUE(ReadSqlLiteral(statement, pos, value)) << pw;
    EXPECT_EQ(value, pw);
    EXPECT_EQ(statement.substr(pos), ";");
    // With NO_BACKSLASH_ESCAPES only '' escapes: the literal must still close at the end.
    size_t close = 3;
    // Skips a doubled quote and stops at a lone one, taking backslashes as plain text. For it's
    // the statement X 'it''s'; has 10 characters: the pair at 5 and 6 is skipped and the scan
    // stops at 8, which is size() - 2.
    while (close < statement.size()) {
      if (statement[close] == '\'' && close + 1 < statement.size() && statement[close + 1] == '\'')
        close += 2;
      else if (statement[close] == '\'')
        break;
      else
        ++close;
    }
    EXPECT_EQ(close, statement.size() - 2) << pw;
    EXPECT_EQ(OptionFileUnquote(OptionFileValue(pw)), pw);
  }
}

// Starts each test with an old-dialect server and old_pw in the configuration file. Processes the
// code starts are answered by world, whose simulated database records accounts and statements for
// later checks.
class DbPasswordTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform.handler = [this](const ProcessRequest& r) { return world.Handle(r); };
    folder.LayOut(rt, "quorix");
    rt.records().mysql.Version = kOldVersion;
    PutFile(rt.records().product.MyConfigFile, ConfigWith("$config->db->password    = 'old_pw';"));
  }
  // mysqld.exe does not contain mysql.exe, so commands for the server program are not counted as
  // client commands.
  std::vector<std::string> ClientCommands() {
    std::vector<std::string> out;
    for (const auto& c : platform.CommandLines())
      if (c.find("mysql.exe") != std::string::npos) out.push_back(c);
    return out;
  }
  // Option files are gone after the change. A one-character secret is in any
  // text; longer ones must stand nowhere.
  void ExpectNoSecretOutside(const std::string& secret) {
    // Any entry left in the runner folder is a failure, so a test that uses this helper must not
    // put files of its own there.
    for (const auto& entry : std::filesystem::directory_iterator(rt.records().os.RunnerLocation))
      ADD_FAILURE() << "left behind: " << entry.path();
    if (secret.size() < 3) return;
    for (const auto& c : platform.CommandLines()) EXPECT_EQ(c.find(secret), std::string::npos) << c;
    EXPECT_EQ(platform.console.find(secret), std::string::npos);
  }

  // Declaration order is construction order: rt needs platform and ui, and world needs rt.
  InstallFolder folder;
  FakePlatform platform;
  FakeUi ui;
  Runtime rt{platform, ui};
  SiteWorld world{rt};
};

// A file without the line, an empty file and a missing file all give an empty string, the same
// result as a password that is set but empty. With debugging on, the missing file also shows on
// the console.
TEST_F(DbPasswordTest, GetMySqlPasswordFromTheFile) {
  struct Case {
    std::string what, content, expected;
  } cases[] = {
      {"plain", ConfigWith("$config->db->password = 'abc';"), "abc"},
      {"commented line skipped",
       "// $config->db->password = 'commented';\r\n  # $config->db->password = 'hash';\r\n"
       "$config->db->password = 'live';\r\n",
       "live"},
      {"twice: the first",
       ConfigWith("$config->db->password = 'one';\r\n$config->db->password = 'two';"), "one"},
      {"no line", "<?php\r\n", ""},
      {"empty file", "", ""},
  };
  for (const auto& c : cases) {
    PutFile(rt.records().product.MyConfigFile, c.content);
    EXPECT_EQ(GetMySqlPassword(rt), c.expected) << c.what;
  }
  rt.DebugMode = 1;
  std::filesystem::remove(rt.records().product.MyConfigFile);
  EXPECT_EQ(GetMySqlPassword(rt), "");
  EXPECT_NE(platform.console.find("\r\n   Can not open file."), std::string::npos);
}

TEST_F(DbPasswordTest, UpdateMySqlPasswordRewritesTheFirstLiveLine) {
  PutFile(
      rt.records().product.MyConfigFile,
      "<?php\n// $config->db->password = 'commented';\n    $config->db->password = 'a'; // note\n"
      "$config->db->password = 'b';\n");
  // The whole line is replaced, so its indentation and trailing note go too; the commented line
  // and the second live one stay. The file went in with bare \n and comes back with \r\n
  // throughout.
  EXPECT_TRUE(UpdateMySqlPassword(rt, rt.records().product.MyConfigFile, "n'ew\\"));
  EXPECT_EQ(GetFile(rt.records().product.MyConfigFile),
            "<?php\r\n// $config->db->password = 'commented';\r\n"
            "$config->db->password    = 'n\\'ew\\\\';\r\n$config->db->password = 'b';\r\n");
  EXPECT_EQ(GetMySqlPassword(rt), "n'ew\\");

  PutFile(rt.records().product.MyConfigFile, "");
  EXPECT_FALSE(UpdateMySqlPassword(rt, rt.records().product.MyConfigFile, "x"));
  EXPECT_EQ(GetFile(rt.records().product.MyConfigFile), "");  // not rewritten
  EXPECT_FALSE(UpdateMySqlPassword(rt, folder.Location() + "nowhere/my.php", "x"));
}

TEST_F(DbPasswordTest, RefusedBeforeAnyClientCommand) {
  struct Case {
    std::string what, password;
    bool running;
    std::string message;  // empty: no message at all
  } cases[] = {
      {"database stopped", "new_pw", false, "MySql 服务器没有运行"},
      {"same as the stored one", "old_pw", true, ""},
      {"empty", "", true, "不能为空"},
      {"line break", "a\nb", true, "控制字符"},
      // What the terminal shows escaped is written down wrong.
      {"line separator", "a\u2028b", true, "控制字符"},
      {"right-to-left override", "pw\u202E321", true, "控制字符"},
      {"C1 next line",
       "a\xC2\x85"
       "b",
       true, "控制字符"},
      {"a broken UTF-8 byte", "pw\xC3", true, "控制字符"},
      {"too long", std::string(1025, 'x'), true, "1024"},
  };
  // Commands are not cleared between rounds, so a client command in one case would fail the later
  // checks as well.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ui.messages.clear();
    world.services["mysqlqx"].running = c.running;
    EXPECT_FALSE(ChangeMySqlPassword(rt, c.password));
    EXPECT_TRUE(ClientCommands().empty());
    if (c.message.empty()) {
      EXPECT_TRUE(ui.messages.empty());
    } else {
      ASSERT_EQ(ui.messages.size(), 1u);
      EXPECT_NE(ui.messages[0].find(c.message), std::string::npos) << ui.messages[0];
    }
  }
}

// Every password a user may type reaches the server exactly, in both
// dialects and through the fallback, and never stands on a command line.
TEST_F(DbPasswordTest, AwkwardPasswordsChangeExactlyInEveryDialect) {
  // An empty version is judged Unknown. Its row runs against a database in the new dialect, so the
  // change has to find the right statements without help from the version text.
  const std::pair<std::string, bool> dialects[] = {
      {kOldVersion, false}, {kNewVersion, true}, {"", true}};
  for (const auto& [version, newServer] : dialects) {
    for (const auto& pw : AwkwardPasswords()) {
      SCOPED_TRACE("version '" + version + "' password " + pw);
      // A fresh database brings back the starting passwords. Without it the server would keep the
      // previous round's password while the file says old_pw, and the login would fail.
      world.db = FakeDb{};
      world.db.newDialect = newServer;
      rt.records().mysql.Version = version;
      rt.DebugMode = 2;
      PutFile(rt.records().product.MyConfigFile,
              ConfigWith("$config->db->password    = 'old_pw';"));
      platform.commands.clear();
      ui.messages.clear();
      ASSERT_TRUE(ChangeMySqlPassword(rt, pw)) << (ui.messages.empty() ? "" : ui.messages[0]);
      for (const auto& [account, stored] : world.db.passwords) EXPECT_EQ(stored, pw) << account;
      EXPECT_EQ(GetMySqlPassword(rt), pw);
      EXPECT_TRUE(ui.messages.empty());
      ExpectNoSecretOutside(pw);
      ExpectNoSecretOutside("old_pw");
      // The mysql client accepts --defaults-file only as its first argument. The password travels
      // in that file, so its mode must be 0600, open to its owner alone.
      for (const auto& first : world.db.argv1) EXPECT_EQ(first.rfind("--defaults-file=", 0), 0u);
      for (unsigned mode : world.db.optionFileModes) EXPECT_EQ(mode, 0600u);
    }
  }
}

TEST_F(DbPasswordTest, OldServerGetsThePartsFourCommands) {
  ASSERT_TRUE(ChangeMySqlPassword(rt, "n3w"));
  EXPECT_EQ(ClientCommands().size(), 4u);
  // The second flush is the check: it logs in with the new password, which counts only after the
  // first flush has reloaded the grant tables.
  EXPECT_EQ(world.db.statements,
            (std::vector<std::string>{
                "UPDATE mysql.user SET password=PASSWORD('n3w') WHERE user='root';",
                "UPDATE mysql.user SET password=PASSWORD('n3w') WHERE user='quorix';",
                "flush privileges;", "flush privileges;"}));
  EXPECT_NE(ClientCommands()[0].find("--user=root --port=3306"), std::string::npos);
}

TEST_F(DbPasswordTest, NewServerChangesEveryHostRow) {
  rt.records().mysql.Version = kNewVersion;
  world.db.newDialect = true;
  // A third root row. ALTER USER takes a user together with a host, so the accounts are listed
  // first and each gets its own statement; the old UPDATE reaches all hosts through its WHERE.
  world.db.passwords["root@%"] = "old_pw";
  ASSERT_TRUE(ChangeMySqlPassword(rt, "n3w"));
  EXPECT_EQ(world.db.statements,
            (std::vector<std::string>{
                "SELECT DISTINCT GRANTEE FROM information_schema.USER_PRIVILEGES;",
                "ALTER USER 'root'@'%' IDENTIFIED BY 'n3w';",
                "ALTER USER 'root'@'127.0.0.1' IDENTIFIED BY 'n3w';",
                "ALTER USER 'root'@'localhost' IDENTIFIED BY 'n3w';",
                "ALTER USER 'quorix'@'localhost' IDENTIFIED BY 'n3w';", "flush privileges;"}));
}

TEST_F(DbPasswordTest, WrongStoredPasswordStopsAtTheFirstCommand) {
  // The server's password no longer matches the stored one, so the first login is refused before
  // anything is changed.
  world.db.passwords["root@localhost"] = "something_else";
  world.db.warningLine = "mysql: [Warning] option ignored";  // ahead of the error
  EXPECT_FALSE(ChangeMySqlPassword(rt, "n3w"));
  EXPECT_EQ(ClientCommands().size(), 1u);
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_EQ(ui.messages[0],
            "更改数据库密码失败。ERROR 1045 (28000): Access denied for user 'root'@'localhost' "
            "(using password: YES)");
  EXPECT_EQ(GetMySqlPassword(rt), "old_pw");
}

// The check command's warning line ahead of its error no longer hides the error.
TEST_F(DbPasswordTest, FailedCheckChangesNoFileAndShowsTheNewPassword) {
  // With flushes ignored the changed tables do not take effect, so the check with the new password
  // gets error 1045. The message must show that password, because the tables already hold it.
  world.db.ignoreFlush = true;
  world.db.warningLine = "mysql: [Warning] something";
  EXPECT_FALSE(ChangeMySqlPassword(rt, "n3w_pw"));
  EXPECT_EQ(GetMySqlPassword(rt), "old_pw");
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_NE(ui.messages[0].find("ERROR 1045"), std::string::npos) << ui.messages[0];
  EXPECT_NE(ui.messages[0].find("n3w_pw"), std::string::npos);
}

TEST_F(DbPasswordTest, PartialChangeSaysExactlyWhatHappened) {
  struct Case {
    std::string what;
    bool newServer;
    // Old servers are reported by user, since one UPDATE covers all of a user's hosts; new ones by
    // user and host, as each has its own ALTER USER.
    std::string changed, unchanged;
  } cases[] = {
      {"old server refuses the quorix update", false, "root", "quorix"},
      {"new server refuses one ALTER USER", true, "root@127.0.0.1, root@localhost",
       "quorix@localhost"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    world.db = FakeDb{};
    world.db.newDialect = c.newServer;
    world.db.refuseQuorixUpdate = !c.newServer;
    if (c.newServer) world.db.refuseAlter = {"quorix@localhost"};
    rt.records().mysql.Version = c.newServer ? kNewVersion : kOldVersion;
    PutFile(rt.records().product.MyConfigFile, ConfigWith("$config->db->password    = 'old_pw';"));
    ui.messages.clear();
    EXPECT_FALSE(ChangeMySqlPassword(rt, "n3w_pw"));
    EXPECT_EQ(world.db.passwords["root@localhost"], "n3w_pw");
    EXPECT_EQ(world.db.passwords["quorix@localhost"], "old_pw");
    // The file follows root, the account the control panel logs in with.
    EXPECT_EQ(GetMySqlPassword(rt), "n3w_pw");
    ASSERT_EQ(ui.messages.size(), 1u);
    const std::string& m = ui.messages[0];
    EXPECT_NE(m.find("账号 " + c.changed + " 已使用新密码"), std::string::npos) << m;
    EXPECT_NE(m.find("账号 " + c.unchanged + " 未能更改"), std::string::npos) << m;
    EXPECT_NE(m.find("n3w_pw"), std::string::npos);
  }
}

TEST_F(DbPasswordTest, UnwritableConfigurationNamesTheFileAndTheNewPassword) {
  rt.records().product.ProVersion = "quorixpro";
  // The server and the first file are changed before this second file turns out to be missing, so
  // the message has to name the file and the password it lacks.
  rt.records().product.ProMyConfigFile = folder.Location() + "quorixpro/config/my.php";  // missing
  // One outcome: a failure, never "unchanged" although the first file already
  // holds the new password.
  EXPECT_EQ(ChangeMySqlPasswordOutcome(rt, "n3w_pw"), PasswordOutcome::kFailed);
  EXPECT_EQ(world.db.passwords["root@localhost"], "n3w_pw");
  EXPECT_EQ(GetMySqlPassword(rt), "n3w_pw");
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_NE(ui.messages[0].find(rt.records().product.ProMyConfigFile), std::string::npos);
  EXPECT_NE(ui.messages[0].find("n3w_pw"), std::string::npos);
}

TEST_F(DbPasswordTest, ReadOnlyConfigurationIsReportedNotReplaced) {
  const std::string before = GetFile(rt.records().product.MyConfigFile);
  ::chmod(rt.records().product.MyConfigFile.c_str(), 0444);
  EXPECT_FALSE(ChangeMySqlPassword(rt, "n3w_pw"));
  // Read-only mode would not stop a new file from being renamed over this one, since that needs
  // rights on the folder; the unchanged content rules that out.
  EXPECT_EQ(GetFile(rt.records().product.MyConfigFile), before);
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_NE(ui.messages[0].find(rt.records().product.MyConfigFile), std::string::npos);
  EXPECT_NE(ui.messages[0].find("n3w_pw"), std::string::npos);
}

TEST_F(DbPasswordTest, AllInOneReadsQuorixAndWritesThreeFilesInOrder) {
  folder.LayOut(rt, "all");
  rt.DebugMode = 1;
  for (auto* p :
       {&rt.records().quorixProduct, &rt.records().tavolineProduct, &rt.records().pomerelProduct})
    PutFile(p->MyConfigFile, ConfigWith("$config->db->password = 'x_" + p->Id + "';"));
  // Only this file holds the password the server knows. Reading one of the other two would give x_
  // plus an Id, and the login would fail.
  PutFile(rt.records().quorixProduct.MyConfigFile, ConfigWith("$config->db->password = 'old_pw';"));
  ASSERT_TRUE(ChangeMySqlPassword(rt, "n3w"));
  size_t at = 0;
  for (auto* p :
       {&rt.records().quorixProduct, &rt.records().tavolineProduct, &rt.records().pomerelProduct}) {
    EXPECT_NE(GetFile(p->MyConfigFile).find("$config->db->password    = 'n3w';"),
              std::string::npos);
    // Each search starts at the previous hit, so the three lines have to appear in this order; a
    // line out of order gives npos.
    at = platform.console.find("configFile: " + p->MyConfigFile, at);
    EXPECT_NE(at, std::string::npos) << p->Id;
  }
}

TEST_F(DbPasswordTest, WeakPasswordOffer) {
  struct Case {
    std::string stored;
    // 947302 counts as weak but 9473020, one digit longer, does not; an empty password is weak
    // too.
    bool offered;
  } cases[] = {{"", true}, {"947302", true}, {"9473020", false}, {"strong_pw", false}};
  for (const auto& c : cases) {
    PutFile(rt.records().product.MyConfigFile,
            ConfigWith("$config->db->password = '" + c.stored + "';"));
    ui.inputs.clear();
    EXPECT_FALSE(CheckWeakMySqlPassword(rt));  // cancelled, or not weak
    ASSERT_EQ(ui.inputs.size(), c.offered ? 1u : 0u) << c.stored;
    if (!c.offered) continue;
    EXPECT_FALSE(ui.inputs[0].masked);
    EXPECT_EQ(ui.inputs[0].caption, "更改数据库密码");
    EXPECT_EQ(ui.inputs[0].initial.size(), 11u);
    EXPECT_EQ(ui.inputs[0].initial.find_first_not_of(kPasswordAlphabet), std::string::npos);
  }
  EXPECT_TRUE(ClientCommands().empty());

  // Both accounts are given the stored password, as the change logs in with what the file says.
  world.db.passwords = {{"root@localhost", "947302"}, {"quorix@localhost", "947302"}};
  PutFile(rt.records().product.MyConfigFile, ConfigWith("$config->db->password = '947302';"));
  ui.inputAnswers = {std::string("edited_pw")};
  EXPECT_TRUE(CheckWeakMySqlPassword(rt));
  EXPECT_EQ(GetMySqlPassword(rt), "edited_pw");
}

TEST_F(DbPasswordTest, MenuCommandAsksMaskedWithTheCurrentPassword) {
  // Handing back the prefilled password counts as no change: false, no message and no client
  // command.
  ui.inputAnswers = {std::string("old_pw")};  // confirmed without an edit
  EXPECT_FALSE(ConfirmMySqlPassword(rt));
  ASSERT_EQ(ui.inputs.size(), 1u);
  EXPECT_TRUE(ui.inputs[0].masked);
  EXPECT_EQ(ui.inputs[0].initial, "old_pw");
  EXPECT_EQ(ui.inputs[0].prompt, "请输入新密码:");
  EXPECT_TRUE(ClientCommands().empty());
  EXPECT_TRUE(ui.messages.empty());

  ui.inputAnswers = {std::string("n3w")};
  EXPECT_TRUE(ConfirmMySqlPassword(rt));
  EXPECT_FALSE(ConfirmMySqlPassword(rt));  // cancelled
}

}  // namespace
}  // namespace qx::test
