#pragma once
#include <optional>
#include <string>

#include "base/runtime.h"

namespace qx {

bool CheckPort(const Setup& rt, int port);  // true when free
int ChangeServicePort(Runtime& rt, const std::string& serviceName, bool again);

struct ServicePortChoice {
  int port = 0;
  // The configured port when the probe found it busy, so the caller can name
  // its holder once the start's own outcome is on the panel.
  std::optional<int> busyConfiguredPort;
};
// ChangeServicePort leaving the line about a busy configured port to the caller.
ServicePortChoice ChooseServicePort(Runtime& rt, const std::string& serviceName, bool again);
// A panel line of its own naming who holds a busy port (or that some other
// program does, when the platform cannot tell).
void PrintPortOwner(Runtime& rt, int port);
// The same for a holder named before; `advise`: for "System", also what to
// stop before starting again.
void PrintPortHolder(Runtime& rt, int port, const std::string& owner, bool advise);

}  // namespace qx
