#include "services/service_status.h"

#include <cstdint>

#include "base/command_runner.h"
#include "base/status_words.h"
#include "base/trace.h"

namespace qx {

namespace {

// sc reports a service in the middle of a start or stop as *_PENDING; one that
// never leaves it (a hung service) would otherwise hold the caller forever.
constexpr uint64_t kPendingLimitMs = 30000;
constexpr int kPendingPollMs = 100;

}  // namespace

std::string GetServiceStatus(Runtime& rt, const std::string& serviceName) {
  const uint64_t started = rt.platform.TickCountMs();
  uint64_t slept = 0;
  std::string result;
  bool gaveUp = false;
  for (;;) {
    result = kStatusUnknown;
    bool pending = false;
    const CommandOutput out = ExecuteCommand(rt, "sc query " + serviceName, false, true);
    // A query ended at the time bound tells nothing, whatever it printed first.
    if (out.timedOut) break;
    for (const auto& line : out.lines) {
      if (LineContains(line, "RUNNING")) {
        result = kStatusRunning;
      } else if (LineContains(line, "STOPPED")) {
        result = kStatusStopped;
      } else if (LineContains(line, "1060")) {
        result = kStatusNotInstalled;
      } else if (LineContains(line, "PENDING")) {
        pending = true;
      } else {
        continue;
      }
      break;
    }
    if (!pending) break;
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

  if (serviceName == rt.apache.ServiceName) {
    rt.apache.Status = result;
  } else {
    rt.mysql.Status = result;
  }
  TraceLog(rt, "> GetServiceStatus:" + serviceName, result);
  if (gaveUp)
    TraceLog(rt,
             "   still pending after " + std::to_string(kPendingLimitMs / 1000) +
                 " s; given up, status unknown",
             kNoValue);
  return result;
}

bool checkSevicePath(Runtime& rt, const std::string& serviceName) {
  bool result = true;
  TraceLog(rt, "> checkSevicePath:" + serviceName, kNoValue);
  const CommandOutput out = ExecuteCommand(rt, "sc qc " + serviceName, false, true);
  for (const auto& line : out.lines) {
    if (!LineContains(line, "BINARY_PATH_NAME")) continue;
    if (serviceName == rt.apache.ServiceName) {
      result = line.find(rt.apache.Exe) != std::string::npos;
      TraceLog(rt,
               "apache result: " + BoolText(result, "true", "false") + ", apache: " + rt.apache.Exe,
               kNoValue);
    } else if (serviceName == rt.mysql.ServiceName) {
      result = line.find(rt.mysql.ServerExe) != std::string::npos;
      TraceLog(
          rt,
          "mysql result: " + BoolText(result, "true", "false") + ", mysql: " + rt.mysql.ServerExe,
          kNoValue);
    }
    break;
  }
  TraceLog(rt, " - Result: " + BoolText(result, "true", "false"), kNoValue);
  return result;
}

}  // namespace qx
