#include "app/frontend_guard.h"

#include "dialogs/desktop.h"

namespace qx {

bool TakeFrontEndLock(Runtime& rt, Desktop& desktop, FrontEndLock& lock) {
  const std::optional<std::string> refusal = TakeInstallationLock(rt, lock);
  if (!refusal) return true;
  desktop.ShowMessage(nullptr, QStringLiteral("Quorix"), QString::fromUtf8(*refusal));
  return false;
}

}  // namespace qx
