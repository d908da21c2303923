/*
 * Checks an account and password pair against the rules of the password file and words the result
 * for the user. CheckAuthAccount stops at the first broken rule, and AuthAccountProblemText turns
 * that value into a message, so a pair that breaks several rules is reported one rule at a time.
 */
#include "config/auth_account.h"

#include "base/format.h"
#include "base/shown_text.h"

namespace qx {

bool FitsAuthText(const std::string& text) {
  // size() counts bytes: 85 Chinese characters of 3 bytes make 255 and fit, 86 make 258 and do
  // not.
  return text.size() <= kMaxAuthTextBytes;
}

AuthAccountProblem CheckAuthAccount(const std::string& account, const std::string& password) {
  if (account.empty() || password.empty()) return AuthAccountProblem::kMissing;
  if (!FitsAuthText(account)) return AuthAccountProblem::kAccountTooLong;
  if (!FitsAuthText(password)) return AuthAccountProblem::kPasswordTooLong;
  // The password may hold a colon, since the file keeps its hash and not its text.
  if (account.find(':') != std::string::npos) return AuthAccountProblem::kColon;
  if (!ReadsAsTyped(account) || !ReadsAsTyped(password))
    return AuthAccountProblem::kControlCharacter;
  return AuthAccountProblem::kNone;
}

std::string AuthAccountProblemText(const Setup& rt, AuthAccountProblem problem) {
  const int limit = static_cast<int>(kMaxAuthTextBytes);
  switch (problem) {
    case AuthAccountProblem::kNone:
      return {};
    case AuthAccountProblem::kMissing:
      return Lang(rt, "message/accountAndPasswordRequired", "用户名或密码不能为空。");
    case AuthAccountProblem::kAccountTooLong:
      return Format(Lang(rt, "message/authAccountTooLong",
                         "用户名不能超过 %d 个字节（一个汉字占 3 个字节）。"),
                    {limit});
    case AuthAccountProblem::kPasswordTooLong:
      return Format(Lang(rt, "message/authPasswordTooLong",
                         "密码不能超过 %d 个字节（一个汉字占 3 个字节）。"),
                    {limit});
    case AuthAccountProblem::kColon:
      return Lang(rt, "message/accountColonNotAllowed", "用户名不能包含冒号（:）。");
    case AuthAccountProblem::kControlCharacter:
      return Lang(rt, "message/authControlCharacters", "用户名和密码不能包含换行符等控制字符。");
  }
  return {};
}

}  // namespace qx
