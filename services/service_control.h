#pragma once
#include <string>

#include "base/runtime.h"

namespace qx {

struct StartAttempts;

bool InstallService(Runtime& rt, const std::string& serviceName);
// With `attempts`, a start notes there what it found (ports held, where the
// server's log stood), for the caller to tell once the sequence's outcome is
// on the panel (ExplainHeldPorts, ExplainStartFailure); one record serves all
// the attempts at one service. Without it, the call tells the held ports
// itself, right after its outcome line.
bool RestartService(Runtime& rt, const std::string& serviceName, bool again,
                    StartAttempts* attempts = nullptr);
bool StopService(Runtime& rt, const std::string& serviceName);
bool UninstallService(Runtime& rt, const std::string& serviceName);
bool UninstallServices(Runtime& rt);

}  // namespace qx
