#pragma once
#include <string>

#include "base/runtime.h"

namespace qx {

// "running", "stopped", "failed" (not installed) or "unknown"; writes the
// matching record's Status.
std::string GetServiceStatus(Runtime& rt, const std::string& serviceName);
// False only when a registered path line was found that does not contain this
// installation's server executable.
bool checkSevicePath(Runtime& rt, const std::string& serviceName);

}  // namespace qx
