#pragma once
#include <string>

#include "base/runtime.h"

namespace qx {

// The 62 characters a generated password is drawn from: digits (1..9, 0), a..z, A..Z.
inline constexpr char kPasswordAlphabet[] =
    "1234567890abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";

std::string RandomPassword(Runtime& rt, int length);  // length + 1 characters
void ApplyApacheAuth(Runtime& rt);

}  // namespace qx
