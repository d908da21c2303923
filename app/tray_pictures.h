#pragma once
// The notification-area icon's three pictures: what a glance at the tray
// should tell while the window is out of sight. They differ in fill as well
// as in colour, so that they stay apart for eyes that do not tell green from
// amber, and on a desktop that draws tray icons in one tone.
#include <QIcon>
#include <string>

namespace qx {

enum class TrayLook {
  kRunning,  // both servers run
  kPartly,   // one runs, or a start or stop is under way
  kStopped,  // neither runs (stopped, not installed or unknown)
};

// The look for the two servers' shown status words.
TrayLook TrayLookOf(const std::string& webStatus, const std::string& databaseStatus);

// Drawn at every size a notification area asks for (16, 20, 24 and 32 px),
// so no size is scaled from another.
QIcon TrayPicture(TrayLook look);

}  // namespace qx
