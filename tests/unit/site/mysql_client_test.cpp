#include "site/mysql_client.h"

#include <gtest/gtest.h>

#include "site/mysql_dialect.h"
#include "support/install_folder.h"
#include "support/site_world.h"

namespace qx::test {
namespace {

class MySqlClientTest : public ::testing::Test {
 protected:
  void SetUp() override { folder.LayOut(rt, "quorix"); }

  // The option file's [client] and [mysql] values as the client reads them.
  static std::map<std::string, std::string> Options(const std::string& file) {
    std::map<std::string, std::string> out;
    std::string section;
    for (const auto& line : SplitLines(file)) {
      if (!line.empty() && line[0] == '[') {
        section = line.substr(1, line.find(']') - 1);
        continue;
      }
      const size_t eq = line.find('=');
      if (eq != std::string::npos && (section == "client" || section == "mysql"))
        out[line.substr(0, eq)] = OptionFileUnquote(line.substr(eq + 1));
    }
    return out;
  }

  InstallFolder folder;
  FakePlatform platform;
  FakeUi ui;
  Runtime rt{platform, ui};
};

// Without a character set of its own the client takes the system's (gbk on a
// Simplified Chinese Windows), and with the server's NO_BACKSLASH_ESCAPES the
// doubled backslashes of a literal would stay doubled.
TEST_F(MySqlClientTest, OptionFileNamesTheCharacterSetAndTheSessionEscaping) {
  const std::pair<std::string, std::string> cases[] = {
      {"mysqld  Ver 5.5.2-m2 for Win64", "utf8"},
      {"mysqld  Ver 5.5.3-m3 for Win64", "utf8mb4"},
      {"mysqld  Ver 5.1.73-community for Win32", "utf8"},
      {"mysqld.exe  Ver 8.0.36 for Win64 on x86_64", "utf8mb4"},
      {"mysqld  Ver 5.3.12-MariaDB for Win64", "utf8"},
      {"mysqld  Ver 5.5.5-10.4.8-MariaDB for Win64", "utf8mb4"},
      {"mysqld  Ver 10.11.6-MariaDB-0+deb12u1 for debian-linux-gnu", "utf8mb4"},
      {"", "utf8mb4"},
  };
  std::map<std::string, std::string> seen;
  platform.handler = [&](const ProcessRequest& r) {
    const auto argv = SplitCommandLine(r.commandLine);
    seen = Options(GetFile(argv.at(1).substr(std::string("--defaults-file=").size())));
    return ProcessResult{"", "", 0};
  };
  for (const auto& [version, charset] : cases) {
    rt.records().mysql.Version = version;
    RunMySqlClient(rt, "pw'\\", "SELECT 1;\n", {"pw'\\"});
    EXPECT_EQ(seen["default-character-set"], charset) << version;
    EXPECT_EQ(seen["password"], "pw'\\");
    // The statement that drops NO_BACKSLASH_ESCAPES from the session: its
    // own literals must read the same in either mode.
    const std::string init = seen["init-command"];
    EXPECT_EQ(init.rfind("SET SESSION sql_mode=", 0), 0u) << init;
    EXPECT_NE(init.find("',NO_BACKSLASH_ESCAPES,'"), std::string::npos) << init;
    EXPECT_EQ(init.find('\\'), std::string::npos) << init;
  }
}

// The server quotes a failing statement back, escapes and all; at trace level
// 2 every output line is traced.
TEST_F(MySqlClientTest, TraceMasksTheEscapedFormsOfASecret) {
  rt.DebugMode = 2;
  const std::string secrets[] = {"it's", "back\\slash", "密码\\'%", "dq\"tab\tx", "a\\'b"};
  for (const std::string& secret : secrets) {
    const std::string literal = SqlStringLiteral(secret);
    const std::string value = OptionFileValue(secret);
    platform.handler = [&](const ProcessRequest&) {
      return ProcessResult{
          "",
          "ERROR 1064 (42000) at line 1: You have an error in your SQL syntax near " + literal +
              " at line 1\nmysql: [Warning] option value " + value + "\nraw " + secret + "\n",
          1};
    };
    platform.console.clear();
    rt.consoleOpen = false;
    const CommandOutput out = RunMySqlClient(
        rt, "old", "ALTER USER 'root'@'%' IDENTIFIED BY " + literal + ";\n", {"old", secret});
    ASSERT_EQ(out.lines.size(), 3u);
    const std::string& trace = platform.console;
    EXPECT_NE(trace.find("You have an error"), std::string::npos) << trace;
    for (const std::string& form :
         {secret, literal.substr(1, literal.size() - 2), value.substr(1, value.size() - 2)})
      EXPECT_EQ(trace.find(form), std::string::npos) << secret << " as " << form << "\n" << trace;
  }
}

}  // namespace
}  // namespace qx::test
