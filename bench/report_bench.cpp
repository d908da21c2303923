// Building the support report on a demo installation of the stand-in world
// (make_install.py, both services started): the whole BuildSupportReport,
// commands included, and the part of it spent in the commands' children.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/runtime.h"
#include "config/layout.h"
#include "config/user_settings.h"
#include "flows/sequences.h"
#include "flows/support_report.h"
#include "platform/real_platform.h"
#include "support/temp_dir.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// Waits for the child and returns its exit code, or -1 if a signal ended it, so callers can treat
// any nonzero value as failure. It throws only when the spawn itself fails.
int ReportBenchSpawn(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  if (rc != 0) throw std::runtime_error("cannot spawn " + args[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class ReportBenchPlatform : public qx::RealPlatform {
 public:
  // The time covers the whole base call, so spawning and collecting output count as well as the
  // child's own run.
  qx::ProcessResult RunProcess(const qx::ProcessRequest& req) override {
    const auto t0 = Clock::now();
    qx::ProcessResult r = RealPlatform::RunProcess(req);
    inChildren += Clock::now() - t0;
    ++commands;
    return r;
  }
  // Waits requested through the platform return at once and add nothing to the timings.
  void SleepMs(int /*ms*/) override {}
  std::string ProgramPath() override { return programPath; }
  Clock::duration inChildren{};
  int commands = 0;
  std::string programPath;
};

void BM_BuildSupportReport(benchmark::State& state) {
  qx::test::TempDir dir("qxreportbench_");
  const std::string root = dir.Location();
  const std::string winsim = std::string(QX_SOURCE_DIR) + "/tools/winsim";
  // Copied into a string because the setenv below may invalidate the pointer getenv returned.
  const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
  ::setenv("PATH", (root + "winsim/bin:/usr/bin:/bin:" + path).c_str(), 1);
  ::setenv("QX_WINSIM_STATE", (root + "winsim/state").c_str(), 1);
  ::setenv("QX_WINSIM_MODE", "sim", 1);
  ::setenv("PYTHONDONTWRITEBYTECODE", "1", 1);
  if (ReportBenchSpawn(
          {"python3", winsim + "/make_install.py", root, "--ports", "18081", "13308"})) {
    state.SkipWithError("make_install.py failed");
    return;
  }
  ReportBenchPlatform platform;
  platform.programPath = root + "QuorixRunner";
  qx::SilentUi ui;
  qx::Runtime rt(platform, ui);
  qx::LoadConfig(rt);
  qx::ResolveLayout(rt);
  if (!qx::StartServices(rt)) state.SkipWithError("the stand-in world did not start");
  qx::SupportReportInput input;
  input.panelLines = std::vector<std::string>(200, "正在启动服务 apacheqx ……成功。");
  size_t bytes = 0;
  // Starting the services already went through this platform, so both tallies restart here to
  // cover the loop alone.
  platform.inChildren = {};
  platform.commands = 0;
  for (auto _ : state) {
    const std::string report = qx::BuildSupportReport(rt, input);
    bytes = report.size();
    benchmark::DoNotOptimize(report);
  }
  ReportBenchSpawn({"python3", winsim + "/winsim_ctl.py", "stop-all"});
  using C = benchmark::Counter;
  // kAvgIterations divides the total by the iterations: 250 ms over 10 reports shows as 25.
  state.counters["children_ms"] =
      C(std::chrono::duration<double, std::milli>(platform.inChildren).count(), C::kAvgIterations);
  state.counters["commands"] = C(platform.commands, C::kAvgIterations);
  state.counters["report_bytes"] = static_cast<double>(bytes);
}
// Each of the three repetitions calls the function anew, with its own folder and set-up.
BENCHMARK(BM_BuildSupportReport)->Unit(benchmark::kMillisecond)->Iterations(10)->Repetitions(3);

}  // namespace

BENCHMARK_MAIN();
