#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include "platform/foreground.h"

namespace qx {

void AllowForegroundFor(long pid) {
  // Fails harmlessly when we hold no foreground right ourselves (started from
  // a background task): the window then only flashes on the taskbar.
  if (pid > 0) AllowSetForegroundWindow(static_cast<DWORD>(pid));
}

}  // namespace qx
