#pragma once
// The rules an access account and its password keep, checked alike wherever
// they come from (the account dialog, the settings file) and before the web
// server's password file is built from them: that file holds one
// "account:hash" line, written by htpasswd.
#include <cstddef>
#include <string>

#include "base/runtime.h"

namespace qx {

// The longest access account name and password, in bytes (UTF-8): what the
// web server's password file takes. A stored one that is longer counts as
// missing.
inline constexpr size_t kMaxAuthTextBytes = 255;

// An account name or password within that length.
bool FitsAuthText(const std::string& text);

enum class AuthAccountProblem {
  kNone,
  kMissing,           // an empty account or password
  kAccountTooLong,    // longer than kMaxAuthTextBytes
  kPasswordTooLong,   // longer than kMaxAuthTextBytes
  kColon,             // a colon in the account would split its line in the wrong place
  kControlCharacter,  // a line break, another control character, a bidi mark, a
                      // line separator or a broken UTF-8 byte in either
};

// The first rule the pair breaks, in the order above.
AuthAccountProblem CheckAuthAccount(const std::string& account, const std::string& password);

// What to tell the user about it, in their language; empty for kNone.
std::string AuthAccountProblemText(const Setup& rt, AuthAccountProblem problem);

}  // namespace qx
