// Placeholder bodies; the real operations replace them.
#include "services/port_change.h"

namespace qx {

bool CheckPort(Runtime& /*rt*/, int /*port*/) { return false; }
int ChangeServicePort(Runtime& /*rt*/, const std::string& /*serviceName*/, bool /*again*/) { return 0; }

}  // namespace qx
