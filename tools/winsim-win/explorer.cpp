// explorer.exe placed beside qxctl.exe: records the folder it was asked to
// open (state\explorer.log) and exits. Wine's own explorer, started without a
// display, keeps the inherited pipes open for ever.
#include "winsim_win.h"

int main() {
  winsim::LogInvocation();
  winsim::AppendState("explorer.log", winsim::Narrow(winsim::RawArgumentTail()));
  return 0;
}
