/*
 * Gives callers the "no service manager" answer, whatever the name.
 */
#include "platform/service_state.h"

namespace qx {

std::optional<ServiceManagerReading> AskServiceManager(const std::string& serviceName) {
  (void)serviceName;
  return std::nullopt;
}

}  // namespace qx
