// What ExecuteCommand costs over a bare spawn-and-wait of the same program,
// and how fast it drains a large output. Wall time throughout: the work is
// in the child and the kernel, not in our CPU time.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>

#include "base/command_runner.h"
#include "base/runtime.h"
#include "platform/commandline.h"
#include "platform/process.h"
#include "platform/real_platform.h"

extern char** environ;

namespace {

struct Context {
  qx::RealPlatform platform;
  qx::SilentUi ui;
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
    auto out = qx::ExecuteCommand(c.rt, "/bin/true", {.wait = true});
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

// The floor for draining: spawn the same producer and read its stdout into a
// buffer sized in advance, nothing else. The buffer is fresh memory each time,
// as the runner's is: mapping it in is part of the cost of keeping the bytes.
double PlainDrainSeconds(const char* const* args) {
  auto t0 = std::chrono::steady_clock::now();
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return -1;
  fcntl(fds[0], F_SETPIPE_SZ, 1 << 20);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
  pid_t pid;
  int rc = posix_spawn(&pid, args[0], &fa, nullptr, const_cast<char* const*>(args), environ);
  posix_spawn_file_actions_destroy(&fa);
  close(fds[1]);
  if (rc != 0) {
    close(fds[0]);
    return -1;
  }
  std::unique_ptr<char[]> data(new char[kDrainBytes + 1]);  // left unfilled
  size_t got = 0;
  for (;;) {
    ssize_t n = read(fds[0], data.get() + got, std::min<size_t>(65536, kDrainBytes + 1 - got));
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  close(fds[0]);
  int status;
  waitpid(pid, &status, 0);
  benchmark::DoNotOptimize(data.get());
  if (got != static_cast<size_t>(kDrainBytes)) return -1;
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

double ExecuteDrainSeconds(qx::Runtime& rt, const std::string& commandLine) {
  auto t0 = std::chrono::steady_clock::now();
  {
    auto out = qx::ExecuteCommand(rt, commandLine, {.wait = true});
    size_t total = 0;
    for (const auto& l : out.lines) total += l.size();
    if (total == 0) return -1;
    benchmark::DoNotOptimize(out);
  }  // freeing the lines is part of the caller's cost too
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// The plain reader and ExecuteCommand (drain, line splitting, release) on the
// same 100 MB, one right after the other in every iteration, so that load from
// other jobs falls on both alike. Arg 0: one line of zero bytes; arg 1: 100-byte
// text lines. The counters are per-iteration means; run with repetitions and
// read the medians of plain_s, execute_s and ratio.
void BM_DrainSideBySide100MB(benchmark::State& state) {
  Context c;
  const bool lines = state.range(0) == 1;
  const char* zeros[] = {"/usr/bin/head", "-c", "100000000", "/dev/zero", nullptr};
  const char* text[] = {"/bin/sh", "-c",
                        "yes "
                        "'a line of output as a command writes it, some ninety-nine bytes long "
                        "with its break..' | head -c 100000000",
                        nullptr};
  const char* const* args = lines ? text : zeros;
  std::string commandLine;
  for (const char* const* a = args; *a; ++a)
    commandLine += (commandLine.empty() ? "" : " ") + qx::QuoteArg(*a);
  double plain = 0, execute = 0, ratio = 0;
  bool first = false;
  for (auto _ : state) {
    // Alternate which goes first, so neither always meets a warmer kernel.
    first = !first;
    double p = first ? PlainDrainSeconds(args) : 0;
    double e = ExecuteDrainSeconds(c.rt, commandLine);
    if (!first) p = PlainDrainSeconds(args);
    if (p <= 0 || e <= 0) {
      state.SkipWithError("a drain failed");
      break;
    }
    plain += p;
    execute += e;
    ratio += e / p;
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["plain_s"] = plain / n;
  state.counters["execute_s"] = execute / n;
  state.counters["ratio"] = ratio / n;
  state.SetBytesProcessed(state.iterations() * kDrainBytes * 2);
}
BENCHMARK(BM_DrainSideBySide100MB)->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond);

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
    auto out = qx::ExecuteCommand(c.rt, kDrainCommand, {.wait = true});
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(state.iterations() * kDrainBytes);
}
BENCHMARK(BM_ExecuteCommandDrain100MB)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
