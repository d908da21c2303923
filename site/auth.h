#pragma once
#include <string>

#include "base/runtime.h"

namespace qx {

// The 62 characters a generated password is drawn from: digits (1..9, 0), a..z, A..Z.
inline constexpr char kPasswordAlphabet[] =
    "1234567890abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";

std::string RandomPassword(const Setup& rt, int length);  // length + 1 characters
void ApplyApacheAuth(Runtime& rt);

// Whether a file named `name` is a staging copy of the password file named
// `authName` (both without folder): the copies beside it that htpasswd builds
// the new file in, which a killed run leaves behind.
bool IsPasswordStagingName(const std::string& name, const std::string& authName);

}  // namespace qx
