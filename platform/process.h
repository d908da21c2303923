#pragma once
// Child processes with pipes for standard input, output and error.
#include "platform/platform.h"

namespace qx {

// Starts req.commandLine (Windows command-line rules; on POSIX split as
// CommandLineToArgvW splits and the program looked up on PATH), writes the
// optional stdin text and closes stdin, drains stdout and stderr at the same
// time, and waits for the exit when asked. With req.timeoutMs, a run that
// passes it is ended with everything the child started and comes back marked
// timedOut with the output read until then. A detached request only starts
// the program (see ProcessRequest::detached) and comes back with 259 and no
// output. Throws ProcessStartError.
ProcessResult RunProcessNative(const ProcessRequest& req);

}  // namespace qx
