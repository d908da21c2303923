#pragma once
#include <string>

#include "config/runtime.h"

namespace qx {

std::string RandomPassword(Runtime& rt, int length);  // length + 1 characters
void ApplyApacheAuth(Runtime& rt);

}  // namespace qx
