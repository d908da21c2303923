// What ExecuteCommand costs over a bare spawn-and-wait of the same program,
// and how fast it drains a large output. Wall time throughout: the work is
// in the child and the kernel, not in our CPU time.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "base/command_runner.h"
#include "base/runtime.h"
#include "platform/process.h"
#include "platform/real_platform.h"
#include "silent_ui.h"

extern char** environ;

namespace {

struct Context {
  qx::RealPlatform platform;
  SilentUi ui;
  qx::Runtime rt{platform, ui};
};

constexpr long kDrainBytes = 100000000;
const char* const kDrainCommand = "head -c 100000000 /dev/zero";

void BM_BareSpawnWait(benchmark::State& state) {
  char prog[] = "/bin/true";
  char* argv[] = {prog, nullptr};
  for (auto _ : state) {
    pid_t pid;
    if (posix_spawn(&pid, prog, nullptr, nullptr, argv, environ) != 0) {
      state.SkipWithError("posix_spawn failed");
      break;
    }
    int status;
    waitpid(pid, &status, 0);
  }
}
BENCHMARK(BM_BareSpawnWait)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_ExecuteCommandTrue(benchmark::State& state) {
  Context c;
  for (auto _ : state) {
    auto out = qx::ExecuteCommand(c.rt, "/bin/true", true, true);
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_ExecuteCommandTrue)->UseRealTime()->Unit(benchmark::kMicrosecond);

// The platform runner alone, to tell its cost from ExecuteCommand's own.
void BM_RunProcessTrue(benchmark::State& state) {
  qx::ProcessRequest req;
  req.commandLine = "/bin/true";
  req.wait = true;
  for (auto _ : state) benchmark::DoNotOptimize(qx::RunProcessNative(req));
}
BENCHMARK(BM_RunProcessTrue)->UseRealTime()->Unit(benchmark::kMicrosecond);

// The floor for draining: spawn the same producer and read its stdout in
// 64 KiB pieces into a growing string, nothing else.
void BM_BareDrain100MB(benchmark::State& state) {
  char sh[] = "/usr/bin/head", a1[] = "-c", a2[] = "100000000", a3[] = "/dev/zero";
  char* argv[] = {sh, a1, a2, a3, nullptr};
  for (auto _ : state) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) break;
    fcntl(fds[0], F_SETPIPE_SZ, 1 << 20);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
    pid_t pid;
    int rc = posix_spawn(&pid, sh, &fa, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&fa);
    close(fds[1]);
    if (rc != 0) {
      close(fds[0]);
      state.SkipWithError("posix_spawn failed");
      break;
    }
    std::string data;
    for (;;) {
      size_t old = data.size();
      data.resize(old + 65536);
      ssize_t n = read(fds[0], data.data() + old, 65536);
      data.resize(old + (n > 0 ? static_cast<size_t>(n) : 0));
      if (n <= 0) break;
    }
    close(fds[0]);
    int status;
    waitpid(pid, &status, 0);
    benchmark::DoNotOptimize(data);
  }
  state.SetBytesProcessed(state.iterations() * kDrainBytes);
}
BENCHMARK(BM_BareDrain100MB)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_RunProcessDrain100MB(benchmark::State& state) {
  qx::ProcessRequest req;
  req.commandLine = kDrainCommand;
  req.wait = true;
  for (auto _ : state) {
    auto res = qx::RunProcessNative(req);
    if (res.out.size() != static_cast<size_t>(kDrainBytes)) state.SkipWithError("short output");
  }
  state.SetBytesProcessed(state.iterations() * kDrainBytes);
}
BENCHMARK(BM_RunProcessDrain100MB)->UseRealTime()->Unit(benchmark::kMillisecond);

// The whole runner, including the split into lines (one 100 MB line here).
void BM_ExecuteCommandDrain100MB(benchmark::State& state) {
  Context c;
  for (auto _ : state) {
    auto out = qx::ExecuteCommand(c.rt, kDrainCommand, true, true);
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(state.iterations() * kDrainBytes);
}
BENCHMARK(BM_ExecuteCommandDrain100MB)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
