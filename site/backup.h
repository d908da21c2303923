#pragma once
#include <string>

#include "config/runtime.h"

namespace qx {

void RunBackup(Runtime& rt, std::string& outFolder);
bool InitBat(Runtime& rt);
std::string GetLocalIP(Runtime& rt);

}  // namespace qx
