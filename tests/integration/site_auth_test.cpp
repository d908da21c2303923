// The access password file and access files, made by the stand-in htpasswd
// (and, where Debian's is installed, checked by the real one).
#include <gtest/gtest.h>

#include <algorithm>

#include "config/layout.h"
#include "config/user_settings.h"
#include "site/auth.h"
#include "winsim_fixture.h"

namespace qx::test {
namespace {

// Puts an account and password into the in-memory user settings, has ApplyApacheAuth write the
// password file and the access files, then judges the result by reading those files back and by
// asking htpasswd whether it accepts the pair. Each test changes the settings first and applies
// them afterwards. The shared setup switches access control on, so the test of the open site has
// to switch it off itself.
class SiteAuth : public LaidOutWinsimTest {
 protected:
  void SetUp() override {
    LaidOutWinsimTest::SetUp();
    // A failed ASSERT in the base SetUp only returns from that function, so without this check rt
    // could be used before it is ready.
    if (HasFatalFailure()) return;
    rt->records().userConfig.EnableApacheAuth = true;
  }
  // True when htpasswd (Debian's when installed, else the stand-in) accepts the pair.
  bool Verifies(const std::string& account, const std::string& password) {
    const bool debian = RunTool({"sh", "-c", "command -v /usr/bin/htpasswd"}).exitCode == 0;
    const std::string tool = debian ? "/usr/bin/htpasswd" : root + "apache/bin/htpasswd.exe";
    // -v checks the entry without writing it, and -i takes the password from standard input, so it
    // never stands among the arguments.
    return RunTool({tool, "-vi", rt->records().apache.AuthFile, account}, password).exitCode == 0;
  }
};

TEST_F(SiteAuth, EntriesForAwkwardAccountsVerifyAndOnlyOneIsKept) {
  const std::pair<std::string, std::string> cases[] = {
      {"quorix", "Ab3dE5gH9jK"},
      {"my user", "pass word \"quoted\" \\back\\"},
      {"管理员", "密码;100%'"},
      {"u", std::string(255, 'p')},
  };
  for (const auto& [account, password] : cases) {
    rt->records().userConfig.ApacheAuthAccount = account;
    rt->records().userConfig.ApacheAuthPassword = password;
    ApplyApacheAuth(*rt);
    EXPECT_TRUE(Verifies(account, password)) << account;
    // One character more must be refused, or a check that accepts anything would pass as well.
    EXPECT_FALSE(Verifies(account, password + "x")) << account;
    const std::string file = ReadText("apache/auth/.htaccess");
    // Four accounts are written in turn, yet one newline remains: each call replaces the previous
    // entry instead of adding to it.
    EXPECT_EQ(std::count(file.begin(), file.end(), '\n'), 1) << file;
    for (const auto& line : CommandLog()) {
      if (line.rfind("htpasswd.exe", 0) == 0) {
        EXPECT_EQ(line.find(password), std::string::npos);
      }
    }
  }
  // The shipped templates receive the block that names the password file.
  const std::string access = ReadText("quorix/www/.qxaccess");
  EXPECT_NE(access.find("AuthUserFile \"" + root + "apache/auth/.htaccess\""), std::string::npos)
      << access;
  EXPECT_NE(access.find("Require valid-user"), std::string::npos);
  // One refresh for each of the four ApplyApacheAuth calls in the loop.
  EXPECT_EQ(ui.authRefreshes, 4);
}

TEST_F(SiteAuth, TooLongAPasswordLeavesTheFileEmptyAndSaysWhy) {
  rt->records().userConfig.ApacheAuthAccount = "quorix";
  rt->records().userConfig.ApacheAuthPassword = "first_pw";
  ApplyApacheAuth(*rt);
  ASSERT_TRUE(Verifies("quorix", "first_pw"));

  // A working entry stands in the file by now, so the empty file below shows that a refusal also
  // removes the old password. 300 bytes exceed the limit, while the 255 of the test above still
  // pass.
  rt->records().userConfig.ApacheAuthPassword = std::string(300, 'x');
  ApplyApacheAuth(*rt);
  EXPECT_EQ(ReadText("apache/auth/.htaccess"), "");
  EXPECT_NE(ui.panel.find("生成访问密码文件失败"), std::string::npos);
  // Refused before htpasswd runs, in the user's words rather than the tool's.
  EXPECT_NE(ui.panel.find("密码不能超过 255 个字节"), std::string::npos) << ui.panel;
}

TEST_F(SiteAuth, SwitchedOffTheSiteIsOpen) {
  rt->records().userConfig.ApacheAuthAccount = "quorix";
  rt->records().userConfig.ApacheAuthPassword = "first_pw";
  ApplyApacheAuth(*rt);
  // The files were just written with access control on, so this second call has to take the
  // restriction out again.
  rt->records().userConfig.EnableApacheAuth = false;
  ApplyApacheAuth(*rt);
  EXPECT_EQ(ReadText("apache/auth/.htaccess"), "");
  for (const char* f : {"adminer/.qxaccess", "htdocs/.qxaccess", "quorix/www/.qxaccess"}) {
    EXPECT_NE(ReadText(f).find("Require all granted"), std::string::npos) << f;
    EXPECT_EQ(ReadText(f).find("valid-user"), std::string::npos) << f;
  }
}

class SiteAuthReal : public SiteAuth {
 protected:
  WinsimOptions Options() const override {
    WinsimOptions o;
    o.mode = "real";
    return o;
  }
};

// In the real mode the stand-in hands over to Debian's htpasswd.
TEST_F(SiteAuthReal, DebianHtpasswdWritesTheEntry) {
  if (RunTool({"sh", "-c", "command -v /usr/bin/htpasswd"}).exitCode != 0)
    GTEST_SKIP() << "Debian's htpasswd (apache2-utils) is not installed";
  rt->records().userConfig.ApacheAuthAccount = "my user";
  rt->records().userConfig.ApacheAuthPassword = "pa ss\"wo\\rd";
  ApplyApacheAuth(*rt);
  // rfind from position 0 matches only at the start of the file: the account with its space, a
  // colon, then the $apr1$ mark of htpasswd's MD5 format.
  EXPECT_EQ(ReadText("apache/auth/.htaccess").rfind("my user:$apr1$", 0), 0u);
  EXPECT_TRUE(Verifies("my user", "pa ss\"wo\\rd"));
}

}  // namespace
}  // namespace qx::test
