#pragma once
#include <string>

#include "base/runtime.h"

namespace qx {

bool InstallService(Runtime& rt, const std::string& serviceName);
bool RestartService(Runtime& rt, const std::string& serviceName, bool again);
bool StopService(Runtime& rt, const std::string& serviceName);
bool UninstallService(Runtime& rt, const std::string& serviceName);
bool UninstallServices(Runtime& rt);

}  // namespace qx
