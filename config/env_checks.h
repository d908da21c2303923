#pragma once
#include <string>
#include <vector>

#include "base/runtime.h"

namespace qx {

std::string DetectArchitecture(Runtime& rt);  // "x86" or "x64"
bool IsVcRuntimeInstalled(Runtime& rt);
void InstallVcRuntime(Runtime& rt);
// Letters, digits, "_", "\", "/" and ":" only.
bool IsValidInstallPath(const std::string& path);

}  // namespace qx
