#pragma once
#include <string>
#include <vector>

#include "config/runtime.h"

namespace qx {

std::string DetectArchitecture(Runtime& rt);  // "x86" or "x64"
bool IsVcRuntimeInstalled(Runtime& rt);
void InstallVcRuntime(Runtime& rt);
// Letters, digits, "_", "\", "/" and ":" only.
bool IsValidInstallPath(const std::string& path);
// Case-sensitive substring test over the lines, first hit wins.
bool OutputContains(const std::vector<std::string>& lines, const std::string& text);

}  // namespace qx
