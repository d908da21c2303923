/*
 * Prepares the runtime for a front end, in full or just enough to look at the installation.
 * RunStartup loads the settings, checks the install path and the VC runtime, and only then removes
 * leftovers and calls InitRuntimeLayout, which queries the services, applies the server
 * configuration and sets up access authentication. PreviewInstallation and LookAroundInstallation
 * stop once settings, language and layout are known.
 */
#include "flows/startup.h"

#include "base/format.h"
#include "base/language.h"
#include "base/panel.h"
#include "config/env_checks.h"
#include "config/layout.h"
#include "config/user_settings.h"
#include "config/version.h"
#include "flows/stale_files.h"
#include "services/service_status.h"
#include "site/auth.h"
#include "site/templates.h"

namespace qx {

namespace {

void PrintProductVersion(Runtime& rt, const ProductSystemConfig& p) {
  PrintFormatMessage(rt, Lang(rt, "message/version", "%s版本：%s"), {p.Title, p.Version});
}

}  // namespace

void InitRuntimeLayout(Runtime& rt) {
  ResolveLayout(rt, /*readVersions=*/true);
  rt.records().apache.Status = GetServiceStatus(rt, rt.records().apache.ServiceName);
  rt.records().mysql.Status = GetServiceStatus(rt, rt.records().mysql.ServiceName);

  ApplyServerConfig(rt);

  // Kept in the records, where the support report finds them and need not run the programs again.
  rt.records().php.Version = GetVersion(rt, "php", true);
  rt.records().apache.Version = GetVersion(rt, "apache", true);
  rt.records().mysql.Version = GetVersion(rt, "mysql", true);

  if (!IsAllInOne(rt)) {
    PrintProductVersion(rt, rt.records().product);
  } else {
    for (const ProductSystemConfig* p : BundledProducts(rt)) PrintProductVersion(rt, *p);
  }

  // Runs after ResolveLayout, since the default account is the product's Id.
  if (rt.records().userConfig.ApacheAuthAccount.empty())
    rt.records().userConfig.ApacheAuthAccount = rt.records().product.Id;
  // A generated password must be saved, or the next start would find none and make up a different
  // one. An account filled in above is saved along with it, but does not cause a save by itself.
  if (rt.records().userConfig.ApacheAuthPassword.empty()) {
    rt.records().userConfig.ApacheAuthPassword = RandomPassword(rt, 10);
    SaveConfig(rt, false);
  }

  // Comes after the defaults above, so that it does not run with an empty password.
  ApplyApacheAuth(rt);

  PrintMessage(rt, "");
  PrintFormatMessage(rt, Lang(rt, "message/currentLocation", "当前目录：%s"),
                     {rt.records().os.Location});
}

bool RunStartup(Runtime& rt) {
  LoadConfig(rt);
  // Until the window first shows, start-up texts come from Simplified Chinese
  // whatever language the user chose.
  LoadLanguage(rt, "zh_cn", rt.records().os.RunnerLocation);

  const std::string version = VersionText();
  // product.Title is still empty here; InitRuntimeLayout reads it.
  PrintMessage(rt, rt.records().product.Title +
                       Format(Lang(rt, "message/quorixControl", "控制面板 %s"), {version}));
  PrintUserConfigNotice(rt);

  // Both checks come before anything touches the services or their files.
  if (!IsValidInstallPath(rt.records().os.Location)) {
    rt.ui.ShowMessage(Lang(rt, "message/wrongAppLocationPath",
                           "无法安装启动服务，因为当前程序所在路径包含中文等特殊字符。"
                           "程序所在路径必须仅包含数字、大小写字母或下划线，请修改路径后重试。"));
    return false;
  }
  if (!IsVcRuntimeInstalled(rt)) {
    if (!rt.ui.Confirm(Lang(rt, "UI/isInstallVC",
                            "检查到没有安装VC++运行环境，将无法继续使用。是否立即安装？")))
      return false;
    InstallVcRuntime(rt);
    // Whether the installation worked is decided by checking again, not by anything the installer
    // call returns.
    if (!IsVcRuntimeInstalled(rt)) {
      rt.ui.ShowMessage(Lang(rt, "message/VCInstallFail", "VC++运行环境安装失败。"));
      return false;
    }
  }

  // Only now is it known that this front end may touch the installation.
  ResolveLayout(rt);
  // Needs the paths resolved just above. InitRuntimeLayout resolves the layout once more, that
  // time reading the versions too.
  RemoveStaleFiles(rt);
  InitRuntimeLayout(rt);
  return true;
}

void PreviewInstallation(Runtime& preview) {
  // Reads the files directly instead of through LoadConfig, which the other two entry points use.
  ReadConfigFiles(preview);
  LoadLanguage(preview, preview.records().userConfig.Language, preview.records().os.RunnerLocation);
  ResolveLayout(preview);
}

void LookAroundInstallation(Runtime& rt, bool holdsLock) {
  LoadConfig(rt);
  LoadLanguage(rt, rt.records().userConfig.Language, rt.records().os.RunnerLocation);
  ResolveLayout(rt);
  // Without the lock, a matching file may belong to another front end that is still using it.
  if (holdsLock) RemoveStaleFiles(rt);
}

}  // namespace qx
