#include "config/startup.h"

#include "config/env_checks.h"
#include "config/layout.h"
#include "config/panel.h"
#include "config/user_settings.h"
#include "config/version.h"
#include "i18n/format.h"
#include "i18n/language.h"

namespace qx {

namespace {

bool Terminate(Runtime& rt) {
  rt.terminateRequested = true;
  return false;
}

}  // namespace

bool RunStartup(Runtime& rt) {
  LoadConfig(rt);
  // Until the window first shows, start-up texts come from Simplified Chinese
  // whatever language the user chose.
  LoadLanguage(rt, "zh_cn", rt.os.RunnerLocation);

  const std::string version = VersionText();
  // product.Title is still empty here; InitRuntimeLayout reads it.
  PrintMessage(
      rt, rt.product.Title + Format(Lang(rt, "message/quorixControl", "控制面板 %s"), {version}));
  PrintUserConfigNotice(rt);

  // Both checks come before anything touches the services or their files.
  if (!IsValidInstallPath(rt.os.Location)) {
    rt.ui.ShowMessage(Lang(rt, "message/wrongAppLocationPath",
                           "无法安装启动服务，因为当前程序所在路径包含中文等特殊字符。"
                           "程序所在路径必须仅包含数字、大小写字母或下划线，请修改路径后重试。"));
    return Terminate(rt);
  }
  if (!IsVcRuntimeInstalled(rt)) {
    if (!rt.ui.Confirm(Lang(rt, "UI/isInstallVC",
                            "检查到没有安装VC++运行环境，将无法继续使用。是否立即安装？")))
      return Terminate(rt);
    InstallVcRuntime(rt);
    if (!IsVcRuntimeInstalled(rt)) {
      rt.ui.ShowMessage(Lang(rt, "message/VCInstallFail", "VC++运行环境安装失败。"));
      return Terminate(rt);
    }
  }

  InitRuntimeLayout(rt);
  return true;
}

}  // namespace qx
