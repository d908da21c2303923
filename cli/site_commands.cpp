#include "cli/site_commands.h"

#include "base/language.h"
#include "base/panel.h"
#include "config/layout.h"
#include "config/user_settings.h"
#include "config/version.h"
#include "flows/db_password.h"
#include "flows/site_actions.h"
#include "services/service_status.h"
#include "site/auth.h"

namespace qx::cli {

namespace {

void Prepare(Runtime& rt) {
  LoadConfig(rt);
  LoadLanguage(rt, rt.userConfig.Language, rt.os.RunnerLocation);
  ResolveLayout(rt);
}

int Backup(Runtime& rt) {
  rt.apache.Status = GetServiceStatus(rt, rt.apache.ServiceName);
  rt.mysql.Status = GetServiceStatus(rt, rt.mysql.ServiceName);
  return BackupCommand(rt) ? 0 : 1;
}

int InitScripts(Runtime& rt) {
  if (rt.product.InitBatFile.empty()) {
    rt.ui.ShowMessage("qxctl: no initialisation script is configured (product/initbat)");
    return 1;
  }
  return InitBatCommand(rt) ? 0 : 1;
}

// The window offers the suggestion in an editable box; here the offer is a
// question, taken with --yes.
int CheckWeak(Runtime& rt) {
  if (!IsWeakMySqlPassword(GetMySqlPassword(rt))) {
    PrintMessage(rt, "database password: not weak");
    return 0;
  }
  const std::string suggestion = RandomPassword(rt, 10);
  const std::string offer =
      Lang(rt, "message/changeMySqlPasswordTip",
           "当前数据库密码太弱，继续使用旧的密码存在安全风险，建议立即修改密码为:");
  if (!rt.ui.Confirm(offer + suggestion)) return 0;
  return ChangeMySqlPassword(rt, suggestion) ? 0 : 1;
}

int SetPassword(Runtime& rt, std::istream& in) {
  std::string password;
  if (!std::getline(in, password)) {
    rt.ui.ShowMessage("qxctl: db-password reads the new password from standard input");
    return 1;
  }
  if (!password.empty() && password.back() == '\r') password.pop_back();
  if (ChangeMySqlPassword(rt, password)) return 0;
  if (password == GetMySqlPassword(rt))
    rt.ui.ShowMessage("qxctl: the new password is the current one; nothing was changed");
  return 1;
}

}  // namespace

bool IsSiteCommand(const std::string& command) {
  return command == "backup" || command == "init-scripts" || command == "db-password";
}

int RunSiteCommand(Runtime& rt, const std::string& command, const std::vector<std::string>& args,
                   bool yes, std::istream& in) {
  (void)yes;  // the Ui answers the questions from the same flag
  bool checkWeak = false;
  for (const auto& arg : args) {
    if (command == "db-password" && arg == "--check-weak") {
      checkWeak = true;
    } else {
      rt.ui.ShowMessage("qxctl: " + command + ": unknown option " + arg);
      return 1;
    }
  }
  if (!IsSiteCommand(command)) return 1;
  Prepare(rt);
  if (command == "backup") return Backup(rt);
  if (command == "init-scripts") return InitScripts(rt);
  rt.mysql.Version = GetVersion(rt, "mysql", false);
  return checkWeak ? CheckWeak(rt) : SetPassword(rt, in);
}

}  // namespace qx::cli
