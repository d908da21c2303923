// Placeholder bodies; the real operations replace them.
#include "services/service_status.h"

namespace qx {

std::string GetServiceStatus(Runtime& /*rt*/, const std::string& /*serviceName*/) { return {}; }
bool checkSevicePath(Runtime& /*rt*/, const std::string& /*serviceName*/) { return false; }

}  // namespace qx
