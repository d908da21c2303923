#pragma once
#include <string>

#include "base/runtime.h"

namespace qx {

// Throws UnknownServiceError for a name that is neither server's.
void SetConfigPort(Runtime& rt, const std::string& serviceName);

}  // namespace qx
