#pragma once
// The window's share of the one-front-end-per-installation rule.
#include <string>

#include "base/runtime.h"
#include "flows/frontend_lock.h"

namespace qx {

class Desktop;

// Takes the installation's lock for this window. When another front end holds
// it, tells the user which process that is and answers false.
bool TakeFrontEndLock(Runtime& rt, Desktop& desktop, FrontEndLock& lock);

}  // namespace qx
