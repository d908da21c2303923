/*
 * Gives this process's id and tells whether a given id names a running process.
 */
#include <windows.h>

#include "platform/process_alive.h"

namespace qx {

long CurrentProcessId() {
  return static_cast<long>(GetCurrentProcessId());
}

bool ProcessAlive(long pid) {
  if (pid <= 0) return false;
  HANDLE h = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid));
  if (!h) return GetLastError() == ERROR_ACCESS_DENIED;  // exists, not ours to open
  DWORD code = 0;
  // An exited process can still be opened while another handle to it remains, so the exit code
  // decides.
  const bool alive = GetExitCodeProcess(h, &code) && code == STILL_ACTIVE;
  CloseHandle(h);
  return alive;
}

}  // namespace qx
