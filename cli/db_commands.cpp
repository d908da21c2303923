/*
 * Screens the arguments of the two database commands first, so a usage mistake returns 1 before
 * any settings are loaded. After that it loads the installation's state and passes control to the
 * dump or restore flow, whose true or false becomes exit code 0 or 1.
 */
#include "cli/db_commands.h"

#include "config/version.h"
#include "flows/db_commands.h"
#include "flows/startup.h"

namespace qx::cli {

bool IsDbCommand(const std::string& command) {
  return command == "db-dump" || command == "db-restore";
}

int RunDbCommand(Runtime& rt, const std::string& command, const std::vector<std::string>& args) {
  if (command == "db-dump" && !args.empty()) {
    rt.ui.ShowMessage("qxctl: db-dump takes no arguments: " + args[0]);
    return 1;
  }
  if (command == "db-restore" && (args.empty() || args.size() > 2)) {
    rt.ui.ShowMessage("qxctl: db-restore needs a dump folder and, at most, one database");
    return 1;
  }
  // The option parser passes dash words after these commands through unjudged, so they are refused
  // here.
  for (const auto& arg : args)
    if (!arg.empty() && arg[0] == '-') {
      rt.ui.ShowMessage("qxctl: " + command + ": unknown option " + arg);
      return 1;
    }
  LookAroundInstallation(rt, /*holdsLock=*/true);
  rt.records().mysql.Version = GetVersion(rt, "mysql", false);
  if (command == "db-dump") return DatabaseDumpCommand(rt) ? 0 : 1;
  return DatabaseRestoreCommand(rt, args[0], args.size() > 1 ? args[1] : "") ? 0 : 1;
}

}  // namespace qx::cli
