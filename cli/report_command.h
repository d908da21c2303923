#pragma once
#include "base/runtime.h"

namespace qx::cli {

// qxctl report: prints the support report of the installation and exits 0,
// also when parts of the installation are missing (the report says which).
// It looks and changes nothing, so it takes no lock, and it needs no
// settings file to say that there is none.
int ReportCommand(Runtime& rt);

}  // namespace qx::cli
