// Each command takes only the start-up steps it needs: status looks and
// changes nothing; stop and uninstall need the services' names; start needs
// everything the window does before its first start.
#include "cli/commands.h"

#include "base/language.h"
#include "base/panel.h"
#include "base/server.h"
#include "base/status_words.h"
#include "cli/db_commands.h"
#include "cli/report_command.h"
#include "cli/site_commands.h"
#include "cli/terminal_ui.h"
#include "cli/watch_command.h"
#include "config/layout.h"
#include "config/user_settings.h"
#include "flows/db_repair.h"
#include "flows/frontend_lock.h"
#include "flows/sequences.h"
#include "flows/startup.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "services/service_control.h"
#include "services/service_status.h"

namespace qx::cli {

namespace {

int Status(Runtime& rt) {
  LookAroundInstallation(rt, /*holdsLock=*/false);
  // "failed" is the status query's word for a service that is not installed:
  // a person reads the window's words, in the user's language.
  const std::string port = Lang(rt, "ui/port", "端口");
  for (Server server : kServers) {
    const std::string name = RecordOf(rt.records(), server).ServiceName;
    const int32_t portNumber = RecordOf(rt.records(), server).Port;
    const std::string word = StatusWordText(rt, GetServiceStatus(rt, name));
    WriteShown(stdout, name + ": " + word + " (" + port + " " + std::to_string(portNumber) + ")\n");
  }
  return 0;
}

// The exit code of a start that left both services running while a server
// did not answer on its port: the stack runs, but does not serve. A start
// that failed keeps 1.
constexpr int kExitRunningNotServing = 2;

// Restart stops after the start-up, not before it, so the start-up runs on a
// fresh context exactly as the window's does (its first line has no title yet).
int Start(Runtime& rt, bool stopFirst) {
  if (!RunStartup(rt)) return 1;
  // Start-up speaks Simplified Chinese as the window does before it shows;
  // from here on the user's language.
  LoadLanguage(rt, rt.records().userConfig.Language, rt.records().os.RunnerLocation);
  StartOutcome outcome;
  if (!stopFirst || StopServices(rt)) outcome = StartServicesAndAwaitReady(rt);
  // A port moved by the automatic change is kept, as the window keeps it on closing.
  ReleaseConfig(rt);
  if (!outcome.running) return 1;
  return outcome.serving ? 0 : kExitRunningNotServing;
}

bool Stop(Runtime& rt) {
  LookAroundInstallation(rt, /*holdsLock=*/true);
  return StopServices(rt);
}

bool Uninstall(Runtime& rt) {
  LookAroundInstallation(rt, /*holdsLock=*/true);
  PrintMessage(rt, "");
  const bool dbRemoved = UninstallServices(rt);
  // The command succeeds only when both are gone, not just the database.
  return dbRemoved && rt.records().apache.Status == kStatusNotInstalled;
}

// The repair regenerates nothing: it works on the data folder and my.ini as
// the last start left them, and starts the database service at its end.
bool Repair(Runtime& rt) {
  LookAroundInstallation(rt, /*holdsLock=*/true);
  const RepairResult result = RepairDatabase(rt);
  return result == RepairResult::kRepaired;
}

bool ChangesServices(const std::string& command) {
  return command == "start" || command == "stop" || command == "restart" ||
         command == "uninstall" || command == "db-repair";
}

// Without an elevated token the service manager refuses every change with
// access denied, half-way through a sequence; say so before anything starts.
// Only the settings are read here, for the user's language.
bool RefusedWithoutElevation(Runtime& rt, TerminalUi& ui, const std::string& command) {
  if (!ChangesServices(command) || rt.platform.ProcessElevated()) return false;
  LoadConfig(rt);
  LoadLanguage(rt, rt.records().userConfig.Language, rt.records().os.RunnerLocation);
  ui.ShowMessage(
      Lang(rt, "message/needElevation",
           "此命令会更改服务，需要管理员权限：请在以管理员身份运行的命令提示符中执行。"));
  return true;
}

}  // namespace

int RunCommand(Runtime& rt, TerminalUi& ui, const Options& options) {
  // A report is wanted most where the installation is damaged, settings file included.
  if (options.command == "report") return ReportCommand(rt);
  const std::string runner = RunnerLocationOf(rt.platform.ProgramPath());
  if (!FileExists(runner + "config.ini")) {
    ui.ShowMessage("qxctl: no installation here (" + runner + "config.ini does not exist)");
    return 1;
  }
  if (options.command == "status") return Status(rt);
  if (options.command == "watch") return RunWatch(rt, options.seconds);

  if (RefusedWithoutElevation(rt, ui, options.command)) return 1;
  FrontEndLock lock;
  if (const std::optional<std::string> refusal =
          TakeInstallationLock(rt, lock, FrontEndKind::Qxctl)) {
    ui.ShowMessage(*refusal);
    return 1;
  }

  if (IsDbCommand(options.command)) {
    const int code = RunDbCommand(rt, options.command, options.commandArgs);
    EndPanelLine(rt);
    ui.Finish();
    return code;
  }
  if (IsSiteCommand(options.command)) {
    ui.AnswerOffers(options.command == "db-password");
    const int code = RunSiteCommand(rt, options.command, options.commandArgs);
    EndPanelLine(rt);
    ui.Finish();
    return code;
  }

  bool ok = false;
  int code = -1;  // set by a command whose exit is more than success or failure
  if (options.command == "start") {
    code = Start(rt, false);
  } else if (options.command == "stop") {
    ok = Stop(rt);
  } else if (options.command == "restart") {
    code = Start(rt, true);
  } else if (options.command == "uninstall") {
    ok = Uninstall(rt);
  } else if (options.command == "db-repair") {
    ok = Repair(rt);
  }
  EndPanelLine(rt);
  ui.Finish();
  if (code >= 0) return code;
  return ok ? 0 : 1;
}

}  // namespace qx::cli
