// Placeholder bodies; the real operations replace them.
#include "config/env_checks.h"

namespace qx {

std::string DetectArchitecture(Runtime& /*rt*/) { return {}; }
bool IsVcRuntimeInstalled(Runtime& /*rt*/) { return false; }
void InstallVcRuntime(Runtime& /*rt*/) {  }
bool IsValidInstallPath(const std::string& /*path*/) { return false; }
bool OutputContains(const std::vector<std::string>& /*lines*/, const std::string& /*text*/) { return false; }

}  // namespace qx
