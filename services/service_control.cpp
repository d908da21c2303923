// Placeholder bodies; the real operations replace them.
#include "services/service_control.h"

namespace qx {

bool InstallService(Runtime& /*rt*/, const std::string& /*serviceName*/) { return false; }
bool RestartService(Runtime& /*rt*/, const std::string& /*serviceName*/, bool /*again*/) { return false; }
bool StopService(Runtime& /*rt*/, const std::string& /*serviceName*/) { return false; }
bool UninstallService(Runtime& /*rt*/, const std::string& /*serviceName*/) { return false; }
bool UninstallServices(Runtime& /*rt*/) { return false; }

}  // namespace qx
