#include "app/frontend_guard.h"

#include "app/single_window.h"
#include "dialogs/desktop.h"
#include "platform/foreground.h"

namespace qx {

FrontEndStart TakeFrontEndLock(Runtime& rt, Desktop& desktop, FrontEndLock& lock,
                               int raiseTimeoutMs) {
  const std::optional<std::string> refusal = TakeInstallationLock(rt, lock, FrontEndKind::Window);
  if (!refusal) return FrontEndStart::Go;
  if (lock.owner().kind == FrontEndKind::Window && lock.ownerPid() != 0) {
    // The user started us just now, so we may hand the foreground on.
    AllowForegroundFor(lock.ownerPid());
    if (RequestRaise(WindowChannelName(rt), raiseTimeoutMs))
      return FrontEndStart::OtherWindowRaised;
  }
  desktop.ShowMessage(nullptr, QStringLiteral("Quorix"), QString::fromUtf8(*refusal));
  return FrontEndStart::Refused;
}

QString WindowChannelName(Runtime& rt) {
  return QString::fromStdString(FrontEndChannelName(RunnerLocationOf(rt.platform.ProgramPath())));
}

}  // namespace qx
