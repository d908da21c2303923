#include "platform/end_signal.h"

namespace qx {

// Windows ends a session through WM_QUERYENDSESSION and WM_ENDSESSION, which
// the window system turns into the application's own quit.
int WatchEndSignals() {
  return -1;
}

void DrainEndSignals(int) {}

}  // namespace qx
