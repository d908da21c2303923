#pragma once

namespace qx {

// Lets the process pid bring its window to the foreground. Windows hands the
// foreground only to the process the user last worked with; a second start
// that asks the running window to come forward is that process, and must pass
// its right on first. Elsewhere there is no such rule, and nothing is done.
void AllowForegroundFor(long pid);

}  // namespace qx
