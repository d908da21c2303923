#include "app/frontend_guard.h"

#include "base/format.h"
#include "dialogs/desktop.h"
#include "platform/paths.h"

namespace qx {

std::string RunnerLocationOf(const std::string& programPath) {
  const size_t cut = programPath.find_last_of("/\\");
  const std::string folder = cut == std::string::npos ? "." : programPath.substr(0, cut);
  return folder + Sep() + "runner" + "/";
}

bool TakeFrontEndLock(Runtime& rt, Desktop& desktop, FrontEndLock& lock) {
  if (lock.Acquire(RunnerLocationOf(rt.platform.ProgramPath()))) return true;
  const std::string text =
      lock.ownerPid() != 0
          ? Format(Lang(rt, "message/otherFrontEnd",
                        "另一个控制面板（进程 %s）正在操作此安装，请等它结束后再试。"),
                   {std::to_string(lock.ownerPid())})
          : "Cannot take the lock " + lock.path();
  desktop.ShowMessage(nullptr, QStringLiteral("Quorix"), QString::fromUtf8(text));
  return false;
}

}  // namespace qx
