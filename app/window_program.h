#pragma once
// The window program from the installation lock to the end of the event loop,
// on whichever platform the caller gives it (the real one in main, one that
// points into a laid-out installation in the benchmarks).
#include "platform/platform.h"

namespace qx {

// Needs a QApplication. Returns the program's exit code; no exception leaves.
int RunWindowProgram(Platform& platform);

}  // namespace qx
