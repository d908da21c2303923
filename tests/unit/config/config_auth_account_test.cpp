// The access account's rules, which the dialog, the settings file and the
// password file's writer all ask: the first rule a pair breaks, and its text.
#include "config/auth_account.h"

#include <gtest/gtest.h>

#include "fakes/fake_platform.h"
#include "fakes/fake_ui.h"

namespace qx::test {
namespace config_auth_account_test {

TEST(AuthAccount, TheFirstBrokenRuleIsTold) {
  const std::string longest(kMaxAuthTextBytes, 'a');
  const std::string tooLong = longest + "a";
  const struct {
    const char* what;
    std::string account, password;
    AuthAccountProblem problem;
    std::string text;
  } cases[] = {
      {"a plain pair", "quorix", "s3cret pw", AuthAccountProblem::kNone, ""},
      {"both at the longest", longest, longest, AuthAccountProblem::kNone, ""},
      {"non-ASCII text", "用户", "密码", AuthAccountProblem::kNone, ""},
      {"no account", "", "pw", AuthAccountProblem::kMissing, "用户名或密码不能为空。"},
      {"no password", "bob", "", AuthAccountProblem::kMissing, "用户名或密码不能为空。"},
      {"an account a byte too long", tooLong, "pw", AuthAccountProblem::kAccountTooLong,
       "用户名不能超过 255 个字节（一个汉字占 3 个字节）。"},
      {"a password a byte too long", "bob", tooLong, AuthAccountProblem::kPasswordTooLong,
       "密码不能超过 255 个字节（一个汉字占 3 个字节）。"},
      // A colon in the password is fine: the line splits at the first one.
      {"a colon in the account", "bob:x", "p:w", AuthAccountProblem::kColon,
       "用户名不能包含冒号（:）。"},
      {"a tab in the account", "bob\tx", "pw", AuthAccountProblem::kControlCharacter,
       "用户名和密码不能包含换行符等控制字符。"},
      {"a line break in the password", "bob", "pw\r\nx", AuthAccountProblem::kControlCharacter,
       "用户名和密码不能包含换行符等控制字符。"},
      {"DEL in the password", "bob", "pw\x7f", AuthAccountProblem::kControlCharacter,
       "用户名和密码不能包含换行符等控制字符。"},
      // What a terminal or a widget shows escaped or reordered is written down wrong.
      {"a bidi override in the password", "bob", "pw\u202E321",
       AuthAccountProblem::kControlCharacter, "用户名和密码不能包含换行符等控制字符。"},
      {"a line separator in the account", "bob\u2028x", "pw", AuthAccountProblem::kControlCharacter,
       "用户名和密码不能包含换行符等控制字符。"},
      {"a C1 control in the password", "bob", "pw\xC2\x85", AuthAccountProblem::kControlCharacter,
       "用户名和密码不能包含换行符等控制字符。"},
      // The order the dialog tells them in: emptiness before anything else.
      {"empty and a colon", "a:b", "", AuthAccountProblem::kMissing, "用户名或密码不能为空。"},
      {"too long and a colon", tooLong + ":", "pw", AuthAccountProblem::kAccountTooLong,
       "用户名不能超过 255 个字节（一个汉字占 3 个字节）。"},
  };
  FakePlatform platform;
  FakeUi ui;
  Runtime rt(platform, ui);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const AuthAccountProblem problem = CheckAuthAccount(c.account, c.password);
    EXPECT_EQ(problem, c.problem);
    EXPECT_EQ(AuthAccountProblemText(rt, problem), c.text);
  }
  EXPECT_TRUE(FitsAuthText(longest));
  EXPECT_FALSE(FitsAuthText(tooLong));
}

}  // namespace config_auth_account_test
}  // namespace qx::test
