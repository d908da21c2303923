/*
 * Runs qxctl's site commands and turns each flow's outcome into an exit code. RunSiteCommand
 * refuses bad options before it touches the installation, then has the settings and the layout
 * loaded into the records, and then calls one helper. The helpers read those records, so they must
 * not run before that step. Questions and passwords go through rt.ui, which decides how they are
 * answered.
 */
#include "cli/site_commands.h"

#include "base/panel.h"
#include "config/version.h"
#include "flows/db_password.h"
#include "flows/site_actions.h"
#include "flows/startup.h"
#include "services/service_status.h"

namespace qx::cli {

namespace {

int Backup(Runtime& rt) {
  // ResolveLayout fills in the service names but no status, so both are queried before
  // BackupCommand runs.
  rt.records().apache.Status = GetServiceStatus(rt, rt.records().apache.ServiceName);
  rt.records().mysql.Status = GetServiceStatus(rt, rt.records().mysql.ServiceName);
  return BackupCommand(rt) ? 0 : 1;
}

int InitScripts(Runtime& rt) {
  if (rt.records().product.InitBatFile.empty()) {
    rt.ui.ShowMessage("qxctl: no initialisation script is configured (product/initbat)");
    return 1;
  }
  return InitBatCommand(rt) ? 0 : 1;
}

// The window offers the suggestion in an editable box; the terminal's Ui
// makes it a question, taken with --yes.
int CheckWeak(Runtime& rt) {
  switch (OfferStrongMySqlPassword(rt)) {
    case PasswordOutcome::kNotWeak:
      PrintMessage(rt, "database password: not weak");
      return 0;
    // Declining the offer is a valid answer and exits 0; in SetPassword a cancel means that no
    // password arrived and exits 1.
    case PasswordOutcome::kChanged:
    case PasswordOutcome::kCancelled:
      return 0;
    default:
      return 1;
  }
}

// The terminal's Ui reads the new password from standard input.
int SetPassword(Runtime& rt) {
  switch (AskAndChangeMySqlPassword(rt)) {
    case PasswordOutcome::kChanged:
      return 0;
    case PasswordOutcome::kCancelled:
      rt.ui.ShowMessage("qxctl: db-password reads the new password from standard input");
      return 1;
    case PasswordOutcome::kUnchanged:
      rt.ui.ShowMessage("qxctl: the new password is the current one; nothing was changed");
      return 1;
    default:
      return 1;  // the flow has said what went wrong
  }
}

}  // namespace

bool IsSiteCommand(const std::string& command) {
  return command == "backup" || command == "init-scripts" || command == "db-password";
}

int RunSiteCommand(Runtime& rt, const std::string& command, const std::vector<std::string>& args) {
  bool checkWeak = false;
  for (const auto& arg : args) {
    // The flag belongs to db-password alone: "backup --check-weak" is refused as an unknown
    // option.
    if (command == "db-password" && arg == "--check-weak") {
      checkWeak = true;
    } else {
      rt.ui.ShowMessage("qxctl: " + command + ": unknown option " + arg);
      return 1;
    }
  }
  if (!IsSiteCommand(command)) return 1;
  LookAroundInstallation(rt, /*holdsLock=*/true);
  if (command == "backup") return Backup(rt);
  if (command == "init-scripts") return InitScripts(rt);
  // Reached for db-password alone; the other two commands have returned by now.
  rt.records().mysql.Version = GetVersion(rt, "mysql", false);
  return checkWeak ? CheckWeak(rt) : SetPassword(rt);
}

}  // namespace qx::cli
