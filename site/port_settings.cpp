// Placeholder bodies; the real operations replace them.
#include "site/port_settings.h"

namespace qx {

void SetConfigPort(Runtime& /*rt*/, const std::string& /*serviceName*/) {  }
bool UpdateConfigPort(Runtime& /*rt*/, const std::string& /*serviceName*/, const std::string& /*file*/) { return false; }

}  // namespace qx
