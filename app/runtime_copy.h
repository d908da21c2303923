#pragma once
// A copy of the runtime for a job that only watches or reports: the setup and
// the records as they stand now, owned by whoever takes the copy, so the
// window keeps its own records (and stays unlocked) while the job runs.
#include <memory>

#include "base/runtime.h"

namespace qx {

// On the GUI thread while it owns rt's records. ui: where the copy's panel
// lines and boxes go.
std::unique_ptr<Runtime> CopyRuntime(Runtime& rt, Ui& ui);

}  // namespace qx
