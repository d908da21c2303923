// What watching the services costs while nothing happens, per minute:
//  - the idle window (poll every 3 s) reading the states through sc, as on
//    Linux, against the same window reading them straight from a service
//    manager, as on Windows; here the stand-in world's service records play
//    the manager, read without a process. Counters: processes started, the
//    window's own CPU seconds and its children's;
//  - qxctl watch (a reading a second) through sc: processes and CPU of qxctl
//    with everything it started, less its start-up (a watch of 0 s).
// The Windows path under Wine (qxctl.exe watch on Wine's service manager) is
// measured by bench/wine_watch_cost.py. Not a test; see
// bench/idle_cost_bench.cmake for how to run it.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/mainform.h"
#include "app/operation_gate.h"
#include "app/qt_ui.h"
#include "app/service_poll.h"
#include "dialogs/desktop.h"
#include "platform/real_platform.h"
#include "support/temp_dir.h"

extern char** environ;

namespace {

int IdleSeconds() {
  const char* env = std::getenv("QX_BENCH_IDLE_SECONDS");
  return env ? std::max(1, std::atoi(env)) : 60;
}

double IdleCpuSeconds(int who) {
  rusage u{};
  ::getrusage(who, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// A stand-in installation with both services running, its world first on
// PATH for this process and its children.
class IdleInstallation {
 public:
  IdleInstallation() : dir_("qxidle_") {
    root_ = dir_.Location();
    const char* path = std::getenv("PATH");
    ::setenv("PATH", (root_ + "winsim/bin:/usr/bin:/bin:" + (path ? path : "")).c_str(), 1);
    ::setenv("QX_WINSIM_STATE", (root_ + "winsim/state").c_str(), 1);
    ::setenv("QX_WINSIM_MODE", "sim", 1);
    ::setenv("PYTHONDONTWRITEBYTECODE", "1", 1);
    const int base = 30000 + static_cast<int>(::getpid() % 10000);
    Run("python3 " + std::string(QX_WINSIM_DIR) + "/make_install.py " + root_ + " --program " +
        QX_QXCTL + " --ports " + std::to_string(base) + " " + std::to_string(base + 1) +
        " >/dev/null");
    Run("env QXCTL_NO_WAIT=1 " + root_ + "qxctl start >/dev/null");
  }
  ~IdleInstallation() {
    std::system(("python3 " + std::string(QX_WINSIM_DIR) + "/winsim_ctl.py stop-all").c_str());
  }
  const std::string& root() const { return root_; }
  long ProcessesStarted() const {
    std::ifstream in(root_ + "winsim/state/commands.log");
    long n = 0;
    std::string line;
    while (std::getline(in, line)) ++n;
    return n;
  }
  // As the service manager would answer: the registration and its state,
  // read from the world's own records without starting anything.
  qx::ServiceManagerReading Read(const std::string& name) const {
    qx::ServiceManagerReading r;
    std::ifstream in(root_ + "winsim/state/services/" + name + ".svc");
    if (!in) return r;
    r.exists = true;
    r.state = qx::kServiceStopped;
    std::string line;
    while (std::getline(in, line))
      if (line == "state=RUNNING") r.state = qx::kServiceRunning;
    return r;
  }

 private:
  static void Run(const std::string& cmd) {
    if (std::system(cmd.c_str()) != 0) throw std::runtime_error("failed: " + cmd);
  }
  qx::test::TempDir dir_;
  std::string root_;
};

IdleInstallation& Installation() {
  static IdleInstallation install;
  return install;
}

class IdlePlatform : public qx::RealPlatform {
 public:
  IdlePlatform(const IdleInstallation& install, bool manager)
      : install_(install), manager_(manager) {}
  std::string ProgramPath() override { return install_.root() + "QuorixRunner"; }
  std::optional<qx::ServiceManagerReading> ReadServiceState(const std::string& name) override {
    if (!manager_) return std::nullopt;
    return install_.Read(name);
  }

 private:
  const IdleInstallation& install_;
  bool manager_;
};

// Arg: 0 reads through sc, 1 asks the (stand-in) service manager directly.
void BM_IdleWindow(benchmark::State& state) {
  const int seconds = IdleSeconds();
  IdleInstallation& install = Installation();
  double self = 0, children = 0, processes = 0;
  for (auto _ : state) {
    IdlePlatform platform(install, state.range(0) == 1);
    qx::QtDesktop desktop;
    qx::QtUi ui(desktop);
    qx::Runtime rt(platform, ui);
    qx::TMainForm form(rt, desktop);
    ui.Attach(&form, form, form.Panel());
    form.Poll().SetIntervalMs(3000);
    form.show();
    form.StartUp();
    form.Gate().WaitIdle();
    const double self0 = IdleCpuSeconds(RUSAGE_SELF), children0 = IdleCpuSeconds(RUSAGE_CHILDREN);
    const long processes0 = install.ProcessesStarted();
    QEventLoop loop;
    QTimer::singleShot(seconds * 1000, &loop, &QEventLoop::quit);
    loop.exec();
    form.Poll().SetIntervalMs(0);
    form.Gate().WaitIdle();
    const double perMinute = 60.0 / seconds;
    self = (IdleCpuSeconds(RUSAGE_SELF) - self0) * perMinute;
    children = (IdleCpuSeconds(RUSAGE_CHILDREN) - children0) * perMinute;
    processes = static_cast<double>(install.ProcessesStarted() - processes0) * perMinute;
    state.SetIterationTime(seconds);
  }
  state.counters["processes_per_min"] = processes;
  state.counters["window_cpu_s_per_min"] = self;
  state.counters["children_cpu_s_per_min"] = children;
}
BENCHMARK(BM_IdleWindow)->Arg(0)->Arg(1)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

struct IdleWatchRun {
  double cpu = 0;  // qxctl and everything it started
  long processes = 0;
};

IdleWatchRun WatchFor(IdleInstallation& install, int seconds) {
  const std::string program = install.root() + "qxctl";
  const std::string secondsText = std::to_string(seconds);
  std::vector<std::string> args = {program, "watch", "--seconds", secondsText};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  const double cpu0 = IdleCpuSeconds(RUSAGE_CHILDREN);
  const long processes0 = install.ProcessesStarted();
  pid_t pid = -1;
  if (posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ) != 0)
    throw std::runtime_error("qxctl did not start");
  posix_spawn_file_actions_destroy(&fa);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error("watch failed");
  return {IdleCpuSeconds(RUSAGE_CHILDREN) - cpu0, install.ProcessesStarted() - processes0};
}

void BM_IdleWatch(benchmark::State& state) {
  const int seconds = IdleSeconds();
  IdleInstallation& install = Installation();
  IdleWatchRun base, watched;
  for (auto _ : state) {
    base = WatchFor(install, 0);
    watched = WatchFor(install, seconds);
    state.SetIterationTime(seconds);
  }
  const double perMinute = 60.0 / seconds;
  state.counters["processes_per_min"] =
      static_cast<double>(watched.processes - base.processes) * perMinute;
  state.counters["cpu_s_per_min"] = (watched.cpu - base.cpu) * perMinute;
  state.counters["startup_processes"] = static_cast<double>(base.processes);
}
BENCHMARK(BM_IdleWatch)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
