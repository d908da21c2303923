// What the Run and Stop buttons do: the whole stack, web server first.
#include "flows/sequences.h"

#include "base/inifile.h"
#include "base/panel.h"
#include "flows/db_last_run.h"
#include "flows/db_password.h"
#include "services/service_control.h"
#include "services/start_failure_cause.h"
#include "site/templates.h"

namespace qx {

namespace {

bool StartWithRetry(Runtime& rt, const std::string& serviceName, StartAttempts& attempts) {
  return RestartService(rt, serviceName, false, &attempts) ||
         RestartService(rt, serviceName, true, &attempts);
}

// databaseWatch: where the database server's error log stood before its
// start, when the sequence ran "net start" for it.
bool RunStartSequence(Runtime& rt, StartWatch* databaseWatch) {
  PrintMessage(rt, "");
  PrintMessage(rt, Lang(rt, "message/starting", "正在启动......"));
  ApplyServerConfig(rt);
  PrintMessage(rt, Lang(rt, "message/applyServerConfig", "已应用服务器配置。"));

  // A database without its web server is of no use to the product: the
  // database is left alone when the web server does not come up.
  const std::string& webName = rt.records().apache.ServiceName;
  const std::string& databaseName = rt.records().mysql.ServiceName;
  StartAttempts web, database;
  const bool webRunning = StartWithRetry(rt, webName, web);
  const bool ok = webRunning && StartWithRetry(rt, databaseName, database);
  if (webRunning && databaseWatch) *databaseWatch = database.watch;

  if (ok) {
    PrintFormatMessage(rt, Lang(rt, "message/isRunning", "%s正在运行，点击“访问”按钮来使用。"),
                       {rt.records().product.Title});
    const std::string productPath =
        rt.records().configIni ? rt.records().configIni->ReadString("product/main", "") : "";
    PrintMessage(rt, "你也可以直接在浏览器访问：http://127.0.0.1:" +
                         std::to_string(rt.records().apache.Port) + "/" + productPath);
    CheckWeakMySqlPassword(rt);
  } else {
    PrintMessage(rt, Lang(rt, "message/failedAndTry", "启动失败，请稍后重试。"));
  }
  // Below the outcome, once, so the attempts and the outcome read as one
  // report: who held a port, and why a server did not start.
  ExplainHeldPorts(rt, webName, web, webRunning);
  if (webRunning) ExplainHeldPorts(rt, databaseName, database, ok);
  if (!ok)
    ExplainStartFailure(rt, webRunning ? databaseName : webName, webRunning ? database : web);
  // How the database's last run ended: after a failed start at once; after
  // one that succeeded once the server has answered (its recovery is over
  // then), unless nobody waits for that answer.
  if (webRunning && (!ok || !databaseWatch)) TellLastRunEnd(rt, database.watch);
  return ok;
}

}  // namespace

bool StartServices(Runtime& rt, StartWatch* databaseWatch) {
  return RunStartSequence(rt, databaseWatch);
}

StartOutcome StartServicesAndAwaitReady(Runtime& rt, const StartHooks& hooks,
                                        const ReadyLimits& limits) {
  StartOutcome outcome;
  StartWatch databaseWatch;
  outcome.running = RunStartSequence(rt, &databaseWatch);
  if (hooks.sequenceEnded) hooks.sequenceEnded(outcome.running);
  // A failed start has said what it knows; there is nothing to ask.
  if (outcome.running) {
    outcome.serving = AwaitServersReady(rt, databaseWatch, hooks.answered, limits);
    const DbStartFindings found = TellLastRunEnd(rt, databaseWatch);
    if (outcome.serving) OfferCrashedTableRepair(rt, found);
  }
  return outcome;
}

bool StopServices(Runtime& rt) {
  PrintMessage(rt, "");
  PrintMessage(rt, Lang(rt, "message/stoping", "正在停止......"));
  bool ok = StopService(rt, rt.records().apache.ServiceName);
  if (ok) {
    ok = StopService(rt, rt.records().mysql.ServiceName);
    CheckDatabaseStopEnd(rt);
  }
  return ok;
}

}  // namespace qx
