#pragma once
#include "base/runtime.h"

namespace qx {

bool StartServices(Runtime& rt);
bool StopServices(Runtime& rt);

}  // namespace qx
