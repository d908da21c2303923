/*
 * Polls both servers in rounds until each has answered once, the time limit has passed or another
 * thread cuts the wait. A server that answers leaves the waiting list and is not asked again, so
 * what the list still holds at the end decides both the panel lines and the result. A cut returns
 * before beforeSaying and before any panel line.
 */
#include "flows/server_ready.h"

#include <algorithm>
#include <vector>

#include "base/panel.h"
#include "base/trace.h"
#include "services/server_answer.h"

namespace qx {

namespace {

// "15", or "1.5" for a limit that is not whole seconds.
std::string SecondsText(int ms) {
  if (ms % 1000 == 0) return std::to_string(ms / 1000);
  // Anything below a tenth is dropped, not rounded: 1550 ms reads "1.5".
  return std::to_string(ms / 1000) + "." + std::to_string((ms % 1000) / 100);
}

}  // namespace

bool AwaitServersReady(Runtime& rt, const StartWatch& databaseWatch, const ServerAnswered& answered,
                       const ReadyLimits& limits) {
  TraceLog(rt, "> AwaitServersReady", kNoValue);
  const uint64_t start = rt.platform.TickCountMs();
  const auto elapsed = [&] { return static_cast<int64_t>(rt.platform.TickCountMs() - start); };
  std::vector<Server> waiting(kServers.begin(), kServers.end());
  const auto isCut = [&] { return limits.cut && limits.cut->load(); };
  for (;;) {
    for (auto it = waiting.begin(); it != waiting.end() && !isCut();) {
      // May be zero or negative by now, so the question's time is raised to at least intervalMs.
      // With the defaults, 40 ms left gives a question of 100 ms and 5000 ms left one of 1000 ms;
      // the wait can thus run a little past totalMs.
      const int64_t left = limits.totalMs - elapsed();
      // Even the last question gets long enough to be answered on loopback.
      const int attempt = static_cast<int>(std::min<int64_t>(
          limits.attemptMs, std::max<int64_t>(left, std::max(limits.intervalMs, 1))));
      if (ServerAnswers(rt, *it, attempt)) {
        // Copied first, because erase invalidates the iterator it is given.
        const Server server = *it;
        it = waiting.erase(it);
        if (answered) answered(server);
      } else {
        ++it;
      }
    }
    const int64_t left = limits.totalMs - elapsed();
    if (isCut()) {
      TraceLog(rt, "  AwaitServersReady cut short", kNoValue);
      return false;
    }
    // Tested after a round, so even a limit of 0 lets each server be asked once.
    if (waiting.empty() || left <= 0) break;
    rt.platform.SleepMs(static_cast<int>(std::min<int64_t>(limits.intervalMs, left)));
  }
  if (limits.beforeSaying) limits.beforeSaying();

  if (waiting.empty()) {
    PrintFormatMessage(
        rt, Lang(rt, "message/serversReady", "网站服务器和数据库服务器都已应答，用时 %s 毫秒。"),
        {std::to_string(elapsed())});
  }
  for (Server server : waiting) {
    const auto record = RecordOf(rt.records(), server);
    PrintFormatMessage(
        rt, Lang(rt, "message/serverNotAnswering", "%s 正在运行，但 %s 秒内没有在端口 %s 上应答。"),
        {record.ServiceName, SecondsText(limits.totalMs), std::to_string(record.Port)});
    ExplainSilentServer(rt, record.ServiceName,
                        server == Server::kDatabase ? databaseWatch : StartWatch{});
  }
  TraceLog(rt, "  AwaitServersReady Result: " + std::string(waiting.empty() ? "true" : "false"),
           kNoValue);
  return waiting.empty();
}

}  // namespace qx
