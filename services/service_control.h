#pragma once
#include <string>

#include "base/runtime.h"

namespace qx {

struct FailedStart;

bool InstallService(Runtime& rt, const std::string& serviceName);
// With `failed`, a failed start notes there what explains it, for the caller
// to show once it has given up on the service (ExplainStartFailure); one
// record serves all the attempts at one service.
bool RestartService(Runtime& rt, const std::string& serviceName, bool again,
                    FailedStart* failed = nullptr);
bool StopService(Runtime& rt, const std::string& serviceName);
bool UninstallService(Runtime& rt, const std::string& serviceName);
bool UninstallServices(Runtime& rt);

}  // namespace qx
