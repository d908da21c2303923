#pragma once
#include <string>

#include "config/runtime.h"

namespace qx {

void SetConfigPort(Runtime& rt, const std::string& serviceName);
bool UpdateConfigPort(Runtime& rt, const std::string& serviceName, const std::string& file);

}  // namespace qx
