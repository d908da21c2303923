#pragma once
#include <string>

#include "config/runtime.h"

namespace qx {

bool CheckPort(Runtime& rt, int port);  // true when free
int ChangeServicePort(Runtime& rt, const std::string& serviceName, bool again);

}  // namespace qx
