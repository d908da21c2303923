#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include "platform/process_alive.h"

namespace qx {

long CurrentProcessId() {
  return static_cast<long>(::getpid());
}

bool ProcessAlive(long pid) {
  if (pid <= 0) return false;
  // Signal 0 only checks; EPERM means it exists but belongs to someone else.
  return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

}  // namespace qx
