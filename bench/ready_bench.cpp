// How soon the panel says both servers are ready once their ports answer.
// Each iteration asks two loopback ports nobody listens on yet; after a
// random delay (so that the ports come up at any phase of the 100 ms
// questioning) a tiny web server and a tiny database server start answering
// together. The time reported is from that moment to the ready line reaching
// the panel; the goal is at most 150 ms.
//
// Run: build/bench/ready_bench --benchmark_repetitions=5
// and read the mean and the max_ms counter (the worst iteration).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <random>
#include <thread>

#include "base/server.h"
#include "flows/server_ready.h"
#include "platform/real_platform.h"
#include "support/loopback_listener.h"

namespace {

using Clock = std::chrono::steady_clock;
using qx::test::LoopbackListener;

// The panel as a clock: when the last text reached it.
class StampingUi : public qx::SilentUi {
 public:
  void AppendToMessager(const std::string& text) override {
    last = Clock::now();
    panel += text;
  }
  Clock::time_point last;
  std::string panel;
};

void BM_ReadyLineAfterThePortsAnswer(benchmark::State& state) {
  qx::RealPlatform platform;
  StampingUi ui;
  qx::Runtime rt(platform, ui);
  std::mt19937 random(20261215);
  std::uniform_int_distribution<int> delayMs(20, 320);
  double worstMs = 0;
  for (auto _ : state) {
    const int webPort = LoopbackListener::FreePort();
    int dbPort = LoopbackListener::FreePort();
    while (dbPort == webPort) dbPort = LoopbackListener::FreePort();
    rt.records().apache.Port = webPort;
    rt.records().mysql.Port = dbPort;

    std::unique_ptr<LoopbackListener> web, db;
    Clock::time_point answering;
    const int delay = delayMs(random);
    std::thread servers([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(delay));
      web = std::make_unique<LoopbackListener>(LoopbackListener::Act::kAnswer,
                                               "HTTP/1.1 401 Unauthorized\r\n\r\n", webPort);
      db = std::make_unique<LoopbackListener>(LoopbackListener::Act::kGreet,
                                              std::string("\x4a\0\0\0\x0a", 5), dbPort);
      answering = Clock::now();
    });
    const bool ready = qx::AwaitServersReady(rt, {});
    servers.join();
    if (!ready) {
      state.SkipWithError("the servers did not answer");
      break;
    }
    const double ms = std::chrono::duration<double, std::milli>(ui.last - answering).count();
    worstMs = std::max(worstMs, ms);
    state.SetIterationTime(ms / 1000.0);
    // Ended outside the timed span; they must go before their ports are reused.
    web.reset();
    db.reset();
  }
  state.counters["max_ms"] = worstMs;
}
BENCHMARK(BM_ReadyLineAfterThePortsAnswer)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(40);

}  // namespace

BENCHMARK_MAIN();
