// The life cycle of the two services. The only knowledge of a service's state
// is the status word of "sc query", read again after every action; the waits
// give Windows' service manager time to settle before that read.
#include "services/service_control.h"

#include "base/command_runner.h"
#include "base/panel.h"
#include "base/port_range.h"
#include "base/server.h"
#include "base/status_words.h"
#include "base/trace.h"
#include "services/port_change.h"
#include "services/server_commands.h"
#include "services/service_status.h"
#include "services/start_failure_cause.h"

namespace qx {

namespace {

const int kSettleMs = 3000;

void RunServiceTool(Runtime& rt, const std::string& commandLine) {
  ExecuteCommand(rt, commandLine);
}

void NoteHeldPort(StartAttempts& attempts, int port, const std::string& owner) {
  for (const HeldPort& held : attempts.heldPorts)
    if (held.port == port) return;
  attempts.heldPorts.push_back({port, owner});
}

void NoteHeldPort(Runtime& rt, StartAttempts& attempts, int port) {
  NoteHeldPort(attempts, port, rt.platform.DescribePortOwner(port));
}

// The status after an action of ours: the window hears of it at once.
std::string StatusAfterAction(Runtime& rt, const std::string& serviceName) {
  std::string status = GetServiceStatus(rt, serviceName);
  rt.ui.StatusChanged();
  return status;
}

}  // namespace

bool InstallService(Runtime& rt, const std::string& serviceName) {
  const Server server = ServerNamed(rt.records(), serviceName);
  TraceLog(rt, "> InstallService", serviceName);
  const std::string commandLine = InstallCommandLine(rt.records(), server);
  PrintFormatMessage(rt, Lang(rt, "message/installingSerivce", "正在安装服务：%s..."),
                     {serviceName});

  bool result = false;
  if (GetServiceStatus(rt, serviceName) != kStatusNotInstalled) {
    AppendMessage(rt,
                  Lang(rt, "message/serviceExistTip", "服务已存在。如果需要重新安装，请先卸载。"));
  } else {
    enum class Outcome { kInstalled, kWithoutVc, kFailed } outcome = Outcome::kFailed;
    for (const auto& line : ExecuteCommand(rt, commandLine).lines) {
      if (LineContains(line, "sxstrace")) {
        outcome = Outcome::kWithoutVc;
        break;
      }
      if (LineContains(line, "installed")) {
        outcome = Outcome::kInstalled;
        break;
      }
    }
    // The service may exist although the tool did not say so.
    if (outcome == Outcome::kFailed && GetServiceStatus(rt, serviceName) != kStatusNotInstalled) {
      outcome = Outcome::kInstalled;
    }
    rt.ui.StatusChanged();
    switch (outcome) {
      case Outcome::kInstalled:
        result = true;
        AppendMessage(rt, Lang(rt, "message/installSuccess", "成功安装服务。"));
        break;
      case Outcome::kFailed:
        AppendMessage(rt, Lang(rt, "message/installFailed", "安装失败。"));
        break;
      case Outcome::kWithoutVc:
        if (server == Server::kWeb) {
          AppendMessage(
              rt, Lang(rt, "message/needVC", "检测当前系统缺少VC运行环境，请先安装VC运行环境。"));
        }
        break;
    }
  }
  TraceLog(rt, "  InstallService Result: " + BoolText(result, "true", "false"), kNoValue);
  return result;
}

bool RestartService(Runtime& rt, const std::string& serviceName, bool again,
                    StartAttempts* attempts) {
  const Server server = ServerNamed(rt.records(), serviceName);
  TraceLog(rt, "> RestartService", serviceName + ":force ");
  const int32_t configuredPort = RecordOf(rt.records(), server).Port;
  // A call of its own says what it found right after its outcome.
  StartAttempts own;
  StartAttempts& noted = attempts ? *attempts : own;
  if (!noted.configuredPort) noted.configuredPort = configuredPort;

  std::string status = GetServiceStatus(rt, serviceName);
  if (status == kStatusRunning) {
    StopService(rt, serviceName);
    rt.platform.SleepMs(kSettleMs);
    status = StatusAfterAction(rt, serviceName);
  } else if (status == kStatusNotInstalled) {
    InstallService(rt, serviceName);
    rt.platform.SleepMs(kSettleMs);
    status = StatusAfterAction(rt, serviceName);
  }

  if (!checkSevicePath(rt, serviceName)) {
    PrintMessage(rt, Lang(rt, "message/wrongService", "服务安装路径不正确。"));
    if (!rt.ui.Confirm(Lang(rt, "message/wrongServiceTip", "服务安装路径不正确。是否重新安装？"))) {
      return false;
    }
    UninstallService(rt, serviceName);
    rt.platform.SleepMs(kSettleMs);
    InstallService(rt, serviceName);
    rt.platform.SleepMs(kSettleMs);
    status = StatusAfterAction(rt, serviceName);
  }

  if (status == kStatusStopped) {
    PrintFormatMessage(
        rt,
        again ? Lang(rt, "message/startingServiceAgain", "再次尝试启动服务：%s(P%s)...")
              : Lang(rt, "message/startingService", "正在启动服务：%s(P%s)..."),
        {serviceName, std::to_string(configuredPort)});
    const ServicePortChoice choice = ChooseServicePort(rt, serviceName, again);
    const int port = choice.port;
    // A port TCP cannot carry was written nowhere; starting on it is pointless.
    if (IsValidPort(port)) {
      // The watch spans every attempt: what the server logged in any of them
      // is news, anything older is not.
      // Only a caller that explains a failure needs it.
      if (attempts && !attempts->started) {
        attempts->watch = WatchStart(rt, serviceName);
        attempts->started = true;
      }
      RunServiceTool(rt, "net start " + serviceName);
      rt.platform.SleepMs(kSettleMs);
      status = StatusAfterAction(rt, serviceName);
    }
    if (status == kStatusRunning) {
      PrintFormatMessage(rt, Lang(rt, "message/startedService", "成功启动服务，端口号为：%s"),
                         {std::to_string(port)});
    } else {
      AppendMessage(rt, Lang(rt, "message/failed", "失败。"));
    }
    // Who holds a busy port is told once the outcome is known (ExplainHeldPorts).
    if (choice.busyConfiguredPort) NoteHeldPort(rt, noted, *choice.busyConfiguredPort);
    if (status != kStatusRunning && IsValidPort(port)) {
      bool portTaken = port == choice.busyConfiguredPort;
      if (!portTaken) {
        // The probe speaks IPv4 only; a listener on ::1 alone is found by name.
        const std::string owner = rt.platform.DescribePortOwner(port);
        portTaken = !CheckPort(rt, port) || !owner.empty();
        if (portTaken) NoteHeldPort(noted, port, owner);
      }
      // A taken port explains the failure; anything else is for the server to say.
      noted.portTaken = portTaken;
    }
  }

  const bool result = status == kStatusRunning;
  if (!attempts) ExplainHeldPorts(rt, serviceName, own, result);
  TraceLog(rt, "  RestartService Result: " + BoolText(result, "true", "false"), kNoValue);
  return result;
}

bool StopService(Runtime& rt, const std::string& serviceName) {
  TraceLog(rt, "> StopService", serviceName + "  ");
  bool result = true;
  PrintFormatMessage(rt, Lang(rt, "message/stoppingService", "正在停止服务：%s..."), {serviceName});
  std::string status = GetServiceStatus(rt, serviceName);
  if (status == kStatusNotInstalled) {
    AppendMessage(rt, Lang(rt, "message/serviceNotInstalled", "服务没有安装。"));
  } else if (status == kStatusStopped) {
    AppendMessage(rt, Lang(rt, "message/serviceStopped", "服务已停止。"));
  } else if (status == kStatusRunning) {
    RunServiceTool(rt, "net stop " + serviceName);
    status = StatusAfterAction(rt, serviceName);
    if (status == kStatusStopped) {
      AppendMessage(rt, Lang(rt, "message/serviceStopped", "服务已停止。"));
    } else {
      result = false;
      PrintFormatMessage(
          rt, Lang(rt, "message/stopServiceFailed", "无法停止服务，当前状态为：%s..."), {status});
    }
  } else {
    result = false;
    AppendMessage(rt, Lang(rt, "message/cannotGetServiceStatus", "无法获取服务状态。"));
  }
  TraceWrite(rt, BoolText(result, "true", "false"), kNoValue, false);
  return result;
}

bool UninstallService(Runtime& rt, const std::string& serviceName) {
  StopService(rt, serviceName);
  PrintFormatMessage(rt, Lang(rt, "message/uninstallingService", "正在卸载服务：%s..."),
                     {serviceName});
  std::string status = GetServiceStatus(rt, serviceName);
  if (status != kStatusNotInstalled) {
    RunServiceTool(rt, "sc delete " + serviceName);
    status = StatusAfterAction(rt, serviceName);
  }
  if (status == kStatusNotInstalled) {
    AppendMessage(rt, Lang(rt, "message/uninstallSuccess", "成功卸载。"));
    return true;
  }
  AppendMessage(rt, Lang(rt, "message/uninstallFailed", "无法卸载服务，请重试。"));
  return false;
}

bool UninstallServices(Runtime& rt) {
  if (!UninstallService(rt, rt.records().apache.ServiceName))
    UninstallService(rt, rt.records().apache.ServiceName);
  bool result = UninstallService(rt, rt.records().mysql.ServiceName);
  if (!result) result = UninstallService(rt, rt.records().mysql.ServiceName);
  return result;
}

}  // namespace qx
