#include "services/start_failure_cause.h"

#include <exception>
#include <vector>

#include "base/command_runner.h"
#include "base/panel.h"
#include "base/server.h"
#include "platform/files.h"
#include "platform/host_name.h"
#include "services/port_change.h"
#include "services/server_commands.h"
#include "services/start_advice.h"
#include "site/known_secrets.h"

namespace qx {

namespace {

// What explains a failure: the lines to show, and the advice for what they
// (or everything the server said) reveal.
struct Explanation {
  std::vector<std::string> cause;
  std::string advice;
};

// What the servers said is masked before anything reads or cuts it: the cause
// lines and the values the advice quotes are cut to a length.
std::vector<std::string> Masked(const SecretMasker& masker, std::vector<std::string> lines) {
  for (auto& line : lines) line = masker.Mask(line);
  return lines;
}

Explanation WebServerCause(Runtime& rt, const SecretMasker& masker) {
  try {
    CommandOutput test = ExecuteCommand(rt, ConfigTestCommandLine(rt.records()), {.wait = true});
    // The runner has said the test hung; a part of its output proves nothing.
    if (test.timedOut) return {};
    test.lines = Masked(masker, std::move(test.lines));
    Explanation found{ConfigTestCause(test.lines), {}};
    // A test that passed clears the configuration, whatever its warnings say;
    // one that could not even load its program says so by its exit code alone.
    const std::vector<std::string> said =
        found.cause.empty() ? std::vector<std::string>{} : test.lines;
    found.advice = AdviceFor(rt, Server::kWeb, said, test.exitCode);
    return found;
  } catch (const std::exception&) {
    // The start's failure is on the panel already; a test that cannot run
    // must not turn it into an error of its own.
    return {};
  }
}

Explanation DatabaseCause(const Runtime& rt, const StartWatch& watch, const SecretMasker& masker) {
  if (watch.errorLog.empty()) return {};
  const std::string gained = masker.Mask(LogGainedSince(watch.errorLog, watch.mark));
  // The advice reads every line the start added: a note can name the cause
  // that the errors around it only suffer from.
  return {ErrorLogCause(gained), AdviceFor(rt, Server::kDatabase, SplitLines(gained))};
}

void Explain(Runtime& rt, const std::string& serviceName, const StartWatch& watch,
             const std::string& heading) {
  const std::optional<Server> server = FindServer(rt.records(), serviceName);
  if (!server) return;  // a name that is neither server's has nothing to explain
  // The panel's lines reach the support report and qxctl's terminal: masked
  // as the report masks.
  const InstallationSecrets known = KnownSecrets(rt);
  const SecretMasker masker(known.secrets);
  const Explanation found =
      *server == Server::kWeb ? WebServerCause(rt, masker) : DatabaseCause(rt, watch, masker);
  if (found.cause.empty() && found.advice.empty()) return;
  PrintMessage(rt, heading);
  if (!known.unread.empty()) {
    // A password that could not be read cannot be masked: as in the report,
    // nothing that quotes the server is shown then, and the advice quotes
    // the values it names.
    std::string files;
    for (const auto& file : known.unread) files += (files.empty() ? "" : ", ") + file;
    PrintFormatMessage(
        rt,
        Lang(rt, "message/causeLinesNotShown",
             "服务器的原话及据此的建议未显示：已知的密码未能全部读取（%s），无法遮盖。"),
        {files});
    return;
  }
  // Other programs' words, shown as they are: never a format for our formatter.
  for (const auto& line : found.cause) PrintMessage(rt, line);
  if (!found.advice.empty()) PrintMessage(rt, found.advice);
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
  if (watch.errorLog.empty()) return watch;
  watch.mark = MarkLog(watch.errorLog);
  // Before this start adds its own: the log's last run is the previous one.
  watch.previousRun = ReadRunEnd(LastRunLines(watch.errorLog));
  return watch;
}

void ExplainHeldPorts(Runtime& rt, const std::string& serviceName, const StartAttempts& attempts,
                      bool running) {
  const std::optional<Server> server = FindServer(rt.records(), serviceName);
  if (!server) return;
  const int now = RecordOf(rt.records(), *server).Port;
  for (const HeldPort& held : attempts.heldPorts) {
    // A server running on a port an earlier attempt found held has outlived
    // the holder: there is nothing to tell.
    if (running && held.port == now) continue;
    PrintPortHolder(rt, held.port, held.owner, !running);
    if (running && held.port == attempts.configuredPort && now != held.port) {
      PrintFormatMessage(
          rt, Lang(rt, "message/portMovedAway", "%s 现在使用端口 %s，因为端口 %s 已被占用。"),
          {serviceName, now, held.port});
    }
  }
}

void ExplainStartFailure(Runtime& rt, const std::string& serviceName, const StartWatch& watch) {
  Explain(rt, serviceName, watch, Lang(rt, "message/startFailureCause", "启动失败的原因："));
}

void ExplainStartFailure(Runtime& rt, const std::string& serviceName,
                         const StartAttempts& attempts) {
  if (attempts.started && !attempts.portTaken) ExplainStartFailure(rt, serviceName, attempts.watch);
}

void ExplainSilentServer(Runtime& rt, const std::string& serviceName, const StartWatch& watch) {
  Explain(rt, serviceName, watch, Lang(rt, "message/silentServerCause", "没有应答的原因："));
}

}  // namespace qx
