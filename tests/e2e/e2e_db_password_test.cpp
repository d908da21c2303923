// The database password changed on Debian's real mariadbd, with the client in
// the conditions of a Simplified Chinese Windows: the system's character set
// is gbk, where the byte 0x5C (a backslash) can be the second byte of a
// character, and the server reads no backslash escapes (NO_BACKSLASH_ESCAPES).
//
// Debian's client takes its character set from the locale (nl_langinfo), as
// the Windows one takes it from the system code page: qxctl runs under a
// zh_CN.GBK locale that the test compiles with localedef into a folder of its
// own (LOCPATH), so nothing on the machine changes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "e2e_support.h"
#include "winsim_fixture.h"

namespace qx::test {
namespace {

class E2eDbPassword : public WinsimTest {
 protected:
  WinsimOptions Options() const override { return RealStack(); }

  void SetUp() override {
    for (const char* p : {"/usr/sbin/mariadbd", "/usr/bin/mariadb", "/usr/sbin/apache2",
                          "/usr/bin/htpasswd", "/usr/bin/localedef"}) {
      if (!Executable(p)) GTEST_SKIP() << p << " is not installed (scripts/deps.sh demo)";
    }
    if (!std::ifstream("/usr/share/i18n/locales/zh_CN") ||
        !std::ifstream("/usr/share/i18n/charmaps/GBK.gz"))
      GTEST_SKIP()
          << "the locale sources are not installed (package locales, scripts/deps.sh demo)";
    WinsimTest::SetUp();
    if (HasFatalFailure() || IsSkipped()) return;
    localeDir = root + "locale";
    std::filesystem::create_directories(localeDir);
    // localedef exits 1 for warnings about the locale source; it made the locale all the same.
    ToolRun made = RunTool({"localedef", "-i", "zh_CN", "-f", "GBK", localeDir + "/zh_CN.GBK"});
    ASSERT_LE(made.exitCode, 1) << made.out << made.err;
    ASSERT_EQ(Gbk({"locale", "charmap"}).out, "GBK\n");
  }

  // A command under the zh_CN.GBK locale.
  ToolRun Gbk(std::vector<std::string> argv, const std::string& stdinText = "") {
    argv.insert(argv.begin(), {"env", "LOCPATH=" + localeDir, "LC_ALL=zh_CN.GBK"});
    return RunTool(argv, stdinText);
  }

  std::vector<std::string> Client(const std::string& password, const std::string& sql) {
    return {"mariadb",
            "--no-defaults",
            "--protocol=TCP",
            "--host=127.0.0.1",
            "--port=" + std::to_string(dbPort),
            "--user=root",
            "--password=" + password,
            "--skip-column-names",
            "-e",
            sql};
  }

  std::string localeDir;
};

TEST_F(E2eDbPassword, ACjkPasswordWithBackslashQuoteAndPercentLogsIn) {
  // The server reads no backslash escapes.
  const std::string myIni = "runner/res/linux/my.ini";
  std::string ini = ReadText(myIni);
  const std::string mode = "sql_mode = NO_ENGINE_SUBSTITUTION";
  ASSERT_NE(ini.find(mode), std::string::npos) << ini;
  ini.replace(ini.find(mode), mode.size(), mode + ",NO_BACKSLASH_ESCAPES");
  WriteText(myIni, ini);

  ToolRun start = RunTool({root + "qxctl", "--root", root, "--yes", "start"});
  ASSERT_EQ(start.exitCode, 0) << start.out << start.err;
  ToolRun serverMode = RunTool(Client("", "SELECT @@GLOBAL.sql_mode"));
  ASSERT_EQ(serverMode.exitCode, 0) << serverMode.err;
  ASSERT_NE(serverMode.out.find("NO_BACKSLASH_ESCAPES"), std::string::npos) << serverMode.out;
  // The client left to itself talks gbk here.
  ToolRun charset = Gbk(Client("", "SELECT @@character_set_client"));
  ASSERT_EQ(charset.out, "gbk\n") << charset.err;

  const std::string password = "你\\'%";  // 你 \ ' %
  ToolRun change = Gbk({root + "qxctl", "--root", root, "--yes", "db-password"}, password + "\n");
  EXPECT_EQ(change.exitCode, 0) << change.out << change.err;

  // The login with exactly the typed bytes works; the old one and the forms
  // that lost or doubled the backslash do not.
  ToolRun login = RunTool(Client(password, "SELECT CURRENT_USER()"));
  EXPECT_EQ(login.exitCode, 0) << login.err;
  EXPECT_EQ(login.out.rfind("root@", 0), 0u) << login.out;
  for (const std::string& wrong : {std::string(), std::string("你'%"), std::string("你\\\\'%")})
    EXPECT_NE(RunTool(Client(wrong, "SELECT 1")).exitCode, 0) << wrong;
  EXPECT_NE(ReadText("quorix/config/my.php").find("= '你\\\\\\'%';"), std::string::npos)
      << ReadText("quorix/config/my.php");

  EXPECT_EQ(RunTool({root + "qxctl", "--root", root, "--yes", "stop"}).exitCode, 0);
}

}  // namespace
}  // namespace qx::test
