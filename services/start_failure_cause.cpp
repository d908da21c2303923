#include "services/start_failure_cause.h"

#include <exception>
#include <vector>

#include "base/command_runner.h"
#include "base/panel.h"
#include "base/server.h"
#include "platform/files.h"
#include "platform/host_name.h"
#include "platform/paths.h"

namespace qx {

namespace {

std::string ConfigTestCommandLine(const Runtime& rt) {
  const std::string bin = Sep() + "bin" + Sep();
  return rt.records().os.Location + "apache" + bin + "httpd.exe -t -f \"" +
         rt.records().apache.ConfigFile + "\"";
}

std::vector<std::string> WebServerCause(Runtime& rt) {
  try {
    const CommandOutput test = ExecuteCommand(rt, ConfigTestCommandLine(rt), {.wait = true});
    // The runner has said the test hung; a part of its output proves nothing.
    if (test.timedOut) return {};
    return ConfigTestCause(test.lines);
  } catch (const std::exception&) {
    // The start's failure is on the panel already; a test that cannot run
    // must not turn it into an error of its own.
    return {};
  }
}

}  // namespace

StartWatch WatchStart(const Runtime& rt, const std::string& serviceName) {
  StartWatch watch;
  // Only the database server's log is watched; an unknown name watches nothing.
  if (FindServer(rt.records(), serviceName) != Server::kDatabase) return watch;
  try {
    watch.errorLog = MysqlErrorLogPath(ReadLines(rt.records().mysql.ConfigFile), HostName());
  } catch (const std::exception&) {
    return watch;  // no option file to read: the start fails and says so
  }
  if (!watch.errorLog.empty()) watch.mark = MarkLog(watch.errorLog);
  return watch;
}

void ExplainStartFailure(Runtime& rt, const std::string& serviceName, const StartWatch& watch) {
  std::vector<std::string> cause;
  const std::optional<Server> server = FindServer(rt.records(), serviceName);
  if (!server) return;  // a name that is neither server's has nothing to explain
  if (*server == Server::kWeb) {
    cause = WebServerCause(rt);
  } else if (!watch.errorLog.empty()) {
    cause = ErrorLogCause(LogGainedSince(watch.errorLog, watch.mark));
  }
  if (cause.empty()) return;
  PrintMessage(rt, Lang(rt, "message/startFailureCause", "启动失败的原因："));
  // Other programs' words, shown as they are: never a format for our formatter.
  for (const auto& line : cause) PrintMessage(rt, line);
}

void ExplainStartFailure(Runtime& rt, const std::string& serviceName, const FailedStart& failed) {
  if (failed.started && !failed.portTaken) ExplainStartFailure(rt, serviceName, failed.watch);
}

}  // namespace qx
