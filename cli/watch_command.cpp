#include "cli/watch_command.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <csignal>
#include <string>

#include "base/format.h"
#include "base/language.h"
#include "base/server.h"
#include "base/status_words.h"
#include "cli/terminal_ui.h"
#include "flows/startup.h"
#include "platform/console.h"
#include "services/service_status.h"

namespace qx::cli {

namespace {

// Set from a signal handler (on Windows the C library runs it on a thread of
// its own): a lock-free atomic is safe from either.
std::atomic<bool> gWatchInterrupted{false};

void WatchOnInterrupt(int) {
  gWatchInterrupted.store(true);
}

std::string WatchClock(Platform& platform) {
  const LocalDateTime t = platform.LocalNow();
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", t.hour, t.minute, t.second);
  return text;
}

// One reading bounded as the window's poll is: a hung sc must not hold the
// watch past its time for long.
std::string WatchRead(Runtime& rt, const std::string& workDir, const std::string& name) {
  constexpr int kWatchQueryTimeoutMs = 10000;
  try {
    return QueryServiceOnce(rt.platform, workDir, name,
                            std::min(rt.CommandTimeoutMs, kWatchQueryTimeoutMs))
        .status;
  } catch (const std::exception&) {
    // One failed reading; the next one asks again.
    return kStatusUnknown;
  }
}

}  // namespace

int WatchServices(Runtime& rt, std::FILE* out, std::optional<int64_t> seconds,
                  const std::function<bool()>& stopRequested) {
  // The settings (for the language) and the layout (for the names and the
  // ports) only: nothing is checked, written or started.
  LookAroundInstallation(rt, /*holdsLock=*/false);
  const std::string workDir = rt.records().os.Location;
  const std::string portWord = Lang(rt, "ui/port", "端口");
  const std::string changed = Lang(rt, "message/serviceStateChanged", "%s 的状态已变为：%s");

  std::array<std::string, 2> shown;
  for (Server server : kServers) {
    const auto& record = RecordOf(rt.records(), server);
    const std::string word = WatchRead(rt, workDir, record.ServiceName);
    shown[static_cast<size_t>(server)] = word;
    WriteShown(out, WatchClock(rt.platform) + " " + record.ServiceName + ": " +
                        StatusWordText(rt, word) + " (" + portWord + " " +
                        std::to_string(record.Port) + ")\n");
  }

  const uint64_t started = rt.platform.TickCountMs();
  // A plain flag and value rather than an optional: g++ -O1 cannot see the
  // optional's value is only read when set, and warns.
  const bool bounded = seconds.has_value();
  const uint64_t end = bounded ? started + static_cast<uint64_t>(*seconds) * 1000 : 0;
  uint64_t nextReading = started + kWatchIntervalMs;
  for (;;) {
    if (stopRequested()) return 0;
    const uint64_t now = rt.platform.TickCountMs();
    if (now >= nextReading) {
      nextReading = now + kWatchIntervalMs;
      for (Server server : kServers) {
        const std::string& name = RecordOf(rt.records(), server).ServiceName;
        const std::string word = WatchRead(rt, workDir, name);
        std::string& before = shown[static_cast<size_t>(server)];
        // A reading that tells nothing is no change: the last word stands.
        if (word == kStatusUnknown || word == before) continue;
        before = word;
        WriteShown(out, WatchClock(rt.platform) + " " +
                            Format(changed, {name, StatusWordText(rt, word)}) + "\n");
      }
      continue;
    }
    if (bounded && now >= end) return 0;
    uint64_t wait = std::min<uint64_t>(nextReading - now, kWatchSliceMs);
    if (bounded) wait = std::min<uint64_t>(wait, end - now);
    rt.platform.SleepMs(static_cast<int>(wait));
  }
}

int RunWatch(Runtime& rt, std::optional<int64_t> seconds) {
  gWatchInterrupted.store(false);
  std::signal(SIGINT, WatchOnInterrupt);
  std::signal(SIGTERM, WatchOnInterrupt);
  return WatchServices(rt, stdout, seconds, [] { return gWatchInterrupted.load(); });
}

}  // namespace qx::cli
