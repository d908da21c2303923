#pragma once
#include <string>

#include "base/runtime.h"

namespace qx {

// which: "php", "apache" or "mysql".
std::string GetVersion(Runtime& rt, const std::string& which, bool print);
std::string VersionText();  // the control panel's own version

}  // namespace qx
