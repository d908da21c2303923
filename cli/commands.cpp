// Each command takes only the start-up steps it needs: status looks and
// changes nothing; stop and uninstall need the services' names; start needs
// everything the window does before its first start.
#include "cli/commands.h"

#include <cstdio>
#include <iostream>

#include "base/language.h"
#include "base/panel.h"
#include "base/status_words.h"
#include "cli/site_commands.h"
#include "config/layout.h"
#include "config/user_settings.h"
#include "flows/frontend_lock.h"
#include "flows/sequences.h"
#include "flows/startup.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "services/service_control.h"
#include "services/service_status.h"

namespace qx::cli {

namespace {

int Status(Runtime& rt) {
  LookAroundInstallation(rt);
  const std::string web = GetServiceStatus(rt, rt.apache.ServiceName);
  const std::string db = GetServiceStatus(rt, rt.mysql.ServiceName);
  std::printf("%s: %s (port %d)\n%s: %s (port %d)\n", rt.apache.ServiceName.c_str(), web.c_str(),
              static_cast<int>(rt.apache.Port), rt.mysql.ServiceName.c_str(), db.c_str(),
              static_cast<int>(rt.mysql.Port));
  std::fflush(stdout);
  return 0;
}

// Restart stops after the start-up, not before it, so the start-up runs on a
// fresh context exactly as the window's does (its first line has no title yet).
bool Start(Runtime& rt, bool stopFirst) {
  if (!RunStartup(rt)) return false;
  // Start-up speaks Simplified Chinese as the window does before it shows;
  // from here on the user's language.
  LoadLanguage(rt, rt.userConfig.Language, rt.os.RunnerLocation);
  const bool ok = (!stopFirst || StopServices(rt)) && StartServices(rt);
  // A port moved by the automatic change is kept, as the window keeps it on closing.
  ReleaseConfig(rt);
  return ok;
}

bool Stop(Runtime& rt) {
  LookAroundInstallation(rt);
  return StopServices(rt);
}

bool Uninstall(Runtime& rt) {
  LookAroundInstallation(rt);
  PrintMessage(rt, "");
  const bool dbRemoved = UninstallServices(rt);
  // The command succeeds only when both are gone, not just the database.
  return dbRemoved && rt.apache.Status == kStatusNotInstalled;
}

}  // namespace

int RunCommand(Runtime& rt, TerminalUi& ui, const Options& options) {
  if (options.command == "status") return Status(rt);

  const std::string runner = RunnerLocationOf(rt.platform.ProgramPath());
  if (!DirExists(runner)) {
    ui.ShowMessage("qxctl: " + runner + " does not exist: not an installation folder");
    return 1;
  }
  FrontEndLock lock;
  if (const std::optional<std::string> refusal = TakeInstallationLock(rt, lock)) {
    ui.ShowMessage(*refusal);
    return 1;
  }

  if (IsSiteCommand(options.command)) {
    const int code = RunSiteCommand(rt, options.command, options.commandArgs);
    ui.Finish();
    return code;
  }

  bool ok = false;
  if (options.command == "start") {
    ok = Start(rt, false);
  } else if (options.command == "stop") {
    ok = Stop(rt);
  } else if (options.command == "restart") {
    ok = Start(rt, true);
  } else if (options.command == "uninstall") {
    ok = Uninstall(rt);
  }
  ui.Finish();
  return ok ? 0 : 1;
}

}  // namespace qx::cli
