/*
 * Entry points that start and stop the services on one Runtime.
 */
#pragma once
#include "config/runtime.h"

namespace qx {

bool StartServices(Runtime& rt);
bool StopServices(Runtime& rt);

}  // namespace qx
