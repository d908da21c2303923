#pragma once
#include <optional>
#include <string>

#include "base/runtime.h"

namespace qx {

void RunBackup(Runtime& rt, std::string& outFolder);
bool InitBat(Runtime& rt);
std::string GetLocalIP(Runtime& rt);

// The dotted quad after the last ": " of an ipconfig line that has one.
std::optional<std::string> FindIPv4AfterColon(const std::string& line);

}  // namespace qx
