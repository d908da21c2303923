#pragma once
#include <string>

#include "base/runtime.h"

namespace qx {

bool CheckPort(Runtime& rt, int port);  // true when free
int ChangeServicePort(Runtime& rt, const std::string& serviceName, bool again);
// The same, leaving the line about a busy configured port to the caller: the
// port the probe found busy goes to busyConfiguredPort (0 when none was), so
// the caller can name its holder once the start's own outcome is on the panel.
int ChangeServicePort(Runtime& rt, const std::string& serviceName, bool again,
                      int* busyConfiguredPort);
// A panel line of its own naming who holds a busy port (or that some other
// program does, when the platform cannot tell).
void PrintPortOwner(Runtime& rt, int port);

}  // namespace qx
