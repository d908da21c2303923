#include "services/service_status.h"

#include <cstdint>

#include "base/command_runner.h"
#include "base/server.h"
#include "base/status_words.h"
#include "base/trace.h"
#include "platform/files.h"

namespace qx {

namespace {

// sc reports a service in the middle of a start or stop as *_PENDING; one that
// never leaves it (a hung service) would otherwise hold the caller forever.
constexpr uint64_t kPendingLimitMs = 30000;
constexpr int kPendingPollMs = 100;

}  // namespace

std::string StatusOfQueryOutput(const std::vector<std::string>& lines) {
  for (const auto& line : lines) {
    if (LineContains(line, "RUNNING")) return kStatusRunning;
    if (LineContains(line, "STOPPED")) return kStatusStopped;
    if (LineContains(line, "1060")) return kStatusNotInstalled;
    // A pause moves towards stopped, a continue towards running.
    if (LineContains(line, "STOP_PENDING") || LineContains(line, "PAUSE_PENDING"))
      return kStatusStopping;
    if (LineContains(line, "PENDING")) return kStatusStarting;
  }
  return kStatusUnknown;
}

std::string StatusOfServiceState(const ServiceManagerReading& reading) {
  if (reading.error != 0) return kStatusUnknown;
  if (!reading.exists) return kStatusNotInstalled;
  switch (reading.state) {
    case kServiceRunning:
      return kStatusRunning;
    case kServiceStopped:
      return kStatusStopped;
    // As with sc's words: a pause moves towards stopped, a continue towards running.
    case kServiceStopPending:
    case kServicePausePending:
      return kStatusStopping;
    case kServiceStartPending:
    case kServiceContinuePending:
      return kStatusStarting;
    default:
      // Paused, or a number this program does not know: sc's line would hold
      // no marker either.
      return kStatusUnknown;
  }
}

ServiceQuery QueryServiceOnce(Platform& platform, const std::string& workDir,
                              const std::string& serviceName, int timeoutMs,
                              const std::atomic<bool>* cut) {
  ServiceQuery q;
  if (const std::optional<ServiceManagerReading> reading = platform.ReadServiceState(serviceName)) {
    q.fromServiceManager = true;
    q.managerError = reading->error;
    q.status = StatusOfServiceState(*reading);
    return q;
  }
  q.commandLine = "sc query " + serviceName;
  ProcessRequest req;
  req.commandLine = q.commandLine;
  req.workDir = workDir;
  req.wait = false;
  req.hideWindow = true;
  req.timeoutMs = timeoutMs;
  req.cut = cut;
  try {
    ProcessResult res = platform.RunProcess(req);
    q.timedOut = res.timedOut;
    q.exitCode = res.timedOut ? kTimedOutExitCode : res.exitCode;
    q.lines = SplitLines(res.out + res.err);
    if (!q.timedOut) q.status = StatusOfQueryOutput(q.lines);
  } catch (const ProcessStartError& e) {
    q.startError = e.code();
  }
  return q;
}

std::string GetServiceStatus(Runtime& rt, const std::string& serviceName) {
  const Server server = ServerNamed(rt.records(), serviceName);
  const uint64_t started = rt.platform.TickCountMs();
  uint64_t slept = 0;
  std::string result;
  bool gaveUp = false;
  for (;;) {
    result = kStatusUnknown;
    const CommandOutput out = ExecuteCommand(rt, "sc query " + serviceName);
    // A query ended at the time bound tells nothing, whatever it printed first.
    if (out.timedOut) break;
    const std::string word = StatusOfQueryOutput(out.lines);
    const bool pending = word == kStatusStarting || word == kStatusStopping;
    // A pending state is waited out here: callers act on a settled one.
    if (!pending) {
      result = word;
      break;
    }
    // Either clock may stand still (a frozen tick count, a sleep that returns
    // at once); the bound holds when either reaches it.
    const uint64_t elapsed = rt.platform.TickCountMs() - started;
    if (elapsed >= kPendingLimitMs || slept >= kPendingLimitMs) {
      gaveUp = true;
      break;
    }
    rt.platform.SleepMs(kPendingPollMs);
    slept += kPendingPollMs;
  }

  RecordOf(rt.records(), server).Status = result;
  TraceLog(rt, "> GetServiceStatus:" + serviceName, result);
  if (gaveUp)
    TraceLog(rt,
             "   still pending after " + std::to_string(kPendingLimitMs / 1000) +
                 " s; given up, status unknown",
             kNoValue);
  return result;
}

bool checkSevicePath(Runtime& rt, const std::string& serviceName) {
  const Server server = ServerNamed(rt.records(), serviceName);
  const std::string& exe = RecordOf(rt.records(), server).Exe;
  const std::string label = server == Server::kWeb ? "apache" : "mysql";
  bool result = true;
  TraceLog(rt, "> checkSevicePath:" + serviceName, kNoValue);
  const ServiceRegistration registration =
      ReadRegistration(ExecuteCommand(rt, "sc qc " + serviceName).lines, exe);
  if (registration.found) {
    result = registration.ours;
    TraceLog(rt,
             label + " result: " + BoolText(result, "true", "false") + ", " + label + ": " + exe,
             kNoValue);
  }
  TraceLog(rt, " - Result: " + BoolText(result, "true", "false"), kNoValue);
  return result;
}

ServiceRegistration ReadRegistration(const std::vector<std::string>& qcLines,
                                     const std::string& exe) {
  ServiceRegistration registration;
  for (const auto& line : qcLines) {
    if (!LineContains(line, "BINARY_PATH_NAME")) continue;
    registration.found = true;
    registration.ours = line.find(exe) != std::string::npos;
    const size_t colon = line.find(':');
    registration.program = colon == std::string::npos ? line : line.substr(colon + 1);
    registration.program.erase(0, registration.program.find_first_not_of(' '));
    break;
  }
  return registration;
}

}  // namespace qx
