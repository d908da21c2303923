// The control panel's own cost of a start of two stopped services: the whole
// StartServices against the stand-in world with waits that cost nothing,
// minus the same command lines spawned bare one after another (the child
// programs' own run time). What remains is templates, parsing, panel, trace
// and the runner's plumbing.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/runtime.h"
#include "config/layout.h"
#include "config/user_settings.h"
#include "fakes/fake_platform.h"
#include "flows/sequences.h"
#include "platform/commandline.h"
#include "platform/real_platform.h"
#include "site/templates.h"
#include "support/install_folder.h"
#include "support/service_world.h"
#include "support/temp_dir.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// Spawns argv with its output thrown away and waits for it.
int SpawnBare(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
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

double Seconds(Clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

// CPU time of this process alone (all its threads), children excluded.
double SelfCpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

class BenchPlatform : public qx::RealPlatform {
 public:
  qx::ProcessResult RunProcess(const qx::ProcessRequest& req) override {
    commands.push_back(req.commandLine);
    const auto t0 = Clock::now();
    qx::ProcessResult r = RealPlatform::RunProcess(req);
    inChildren += Clock::now() - t0;
    return r;
  }
  void SleepMs(int /*ms*/) override {}
  std::string ProgramPath() override { return programPath; }
  std::vector<std::string> commands;
  Clock::duration inChildren{};
  std::string programPath;
};

// An installation of the stand-in world, laid out once for the whole run.
struct World {
  qx::test::TempDir dir{"qxbench_"};
  std::string root = dir.Location(), winsim = std::string(QX_SOURCE_DIR) + "/tools/winsim";

  World() {
    const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
    ::setenv("PATH", (root + "winsim/bin:/usr/bin:/bin:" + path).c_str(), 1);
    ::setenv("QX_WINSIM_STATE", (root + "winsim/state").c_str(), 1);
    ::setenv("QX_WINSIM_MODE", "sim", 1);
    ::setenv("PYTHONDONTWRITEBYTECODE", "1", 1);
    if (SpawnBare({"python3", winsim + "/make_install.py", root, "--ports", "18080", "13307"}))
      throw std::runtime_error("make_install.py failed");
  }
  ~World() { StopAll(); }
  void StopAll() { SpawnBare({"python3", winsim + "/winsim_ctl.py", "stop-all"}); }
};

void BM_StartTwoStoppedServices(benchmark::State& state) {
  World world;
  BenchPlatform platform;
  platform.programPath = world.root + "QuorixRunner";
  qx::SilentUi ui;
  qx::Runtime rt(platform, ui);
  qx::LoadConfig(rt);
  qx::ResolveLayout(rt);
  // The first start installs both services; the measured ones find them stopped.
  if (!qx::StartServices(rt)) {
    state.SkipWithError("the stand-in world did not start the services");
    return;
  }
  // Per sequence: wall time, the part spent inside RunProcess (children and
  // the runner's plumbing), this process's own CPU time, and the same command
  // lines spawned bare.
  double sequenceMs = 0, bareMs = 0, outsideChildrenMs = 0, selfCpuMs = 0;
  for (auto _ : state) {
    world.StopAll();
    platform.commands.clear();
    platform.inChildren = {};
    const double cpu0 = SelfCpuSeconds();
    const auto t0 = Clock::now();
    const bool ok = qx::StartServices(rt);
    const auto t1 = Clock::now();
    const double cpu1 = SelfCpuSeconds();
    if (!ok) {
      state.SkipWithError("start failed");
      break;
    }

    world.StopAll();
    const auto t2 = Clock::now();
    for (const auto& c : platform.commands) SpawnBare(qx::SplitCommandLine(c));
    const auto t3 = Clock::now();

    sequenceMs += Seconds(t1 - t0) * 1000;
    bareMs += Seconds(t3 - t2) * 1000;
    outsideChildrenMs += Seconds(t1 - t0 - platform.inChildren) * 1000;
    selfCpuMs += (cpu1 - cpu0) * 1000;
    state.SetIterationTime(Seconds(t1 - t0) - Seconds(t3 - t2));
  }
  world.StopAll();
  using C = benchmark::Counter;
  state.counters["sequence_ms"] = C(sequenceMs, C::kAvgIterations);
  state.counters["bare_ms"] = C(bareMs, C::kAvgIterations);
  state.counters["core_ms"] = C(outsideChildrenMs, C::kAvgIterations);
  state.counters["self_cpu_ms"] = C(selfCpuMs, C::kAvgIterations);
  state.counters["commands"] = static_cast<double>(platform.commands.size());
}
BENCHMARK(BM_StartTwoStoppedServices)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(15)
    ->ReportAggregatesOnly(true);

// The part of the sequence that is file work: the three server files and the
// product's port line, each written atomically (temporary file, flush, rename).
void BM_ApplyServerConfig(benchmark::State& state) {
  World world;
  BenchPlatform platform;
  platform.programPath = world.root + "QuorixRunner";
  qx::SilentUi ui;
  qx::Runtime rt(platform, ui);
  qx::LoadConfig(rt);
  qx::ResolveLayout(rt);
  for (auto _ : state) qx::ApplyServerConfig(rt);
}
BENCHMARK(BM_ApplyServerConfig)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// The same start against the scripted service manager on the fake platform:
// no child process and no wait, so what is left is the control panel's own
// work (templates, parsing, panel, trace), measured directly rather than as a
// difference. Compare with core_ms above.
void BM_StartTwoStoppedServicesScripted(benchmark::State& state) {
  qx::test::InstallFolder folder("qxbench_");
  qx::test::FakePlatform platform;
  qx::SilentUi ui;
  qx::Runtime rt(platform, ui);
  folder.LayOut(rt);
  folder.MakeFolders(rt);
  folder.StageTemplates();
  rt.records().userConfig.EnableApacheAuth = false;
  qx::test::ServiceWorld world(rt);
  world.Attach(platform);
  using S = qx::test::ServiceWorld;
  for (auto _ : state) {
    world.Set({{"apacheqx", S::Stopped}, {"mysqlqx", S::Stopped}});
    platform.commands.clear();
    platform.sleeps.clear();
    if (!qx::StartServices(rt)) {
      state.SkipWithError("the scripted world did not start the services");
      break;
    }
  }
  state.counters["commands"] = static_cast<double>(platform.commands.size());
}
BENCHMARK(BM_StartTwoStoppedServicesScripted)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(15)
    ->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
