#pragma once

namespace qx {

// A descriptor that turns readable once the process has been asked to end by
// a signal (SIGTERM, SIGHUP: a session manager or a shutdown), so that an
// event loop can end the program as its own Exit does, saving first. The
// signal no longer ends the process by itself. -1 where the system ends a
// program through its window system instead (Windows), or on failure. Call
// once.
int WatchEndSignals();
// Reads what the signals so far have written, without blocking.
void DrainEndSignals(int fd);

}  // namespace qx
