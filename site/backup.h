#pragma once
#include <optional>
#include <string>

#include "base/runtime.h"

namespace qx {

// Runs the product's backup script. Nothing (no script configured, nothing
// run), or the folder the backup went to: empty when it failed.
std::optional<std::string> RunBackup(Runtime& rt);
bool InitBat(Runtime& rt);
std::string GetLocalIP(Runtime& rt);

// The dotted quad after the last ": " of an ipconfig line that has one.
std::optional<std::string> FindIPv4AfterColon(const std::string& line);

}  // namespace qx
