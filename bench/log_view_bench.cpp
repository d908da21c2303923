// Opening the log view on a 1 GB log: the tail reader's first poll against
// reading the whole file, each in a process of its own so that its peak
// memory is its own (ru_maxrss of the child). Not a test: prints a table.
//
//   build/bench/log_view_bench [FILE_MB] [RUNS]    (default 1024 MB, 5 runs)
//
// The log is generated once (lines of a busy web server, one start line near
// its beginning) under the temporary folder and removed at the end. The page
// cache holds it after the first pass; the first run of each variant is
// dropped so that every variant is timed warm.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "base/log_tail.h"
#include "platform/files.h"
#include "support/temp_dir.h"

namespace {

using Clock = std::chrono::steady_clock;

void Generate(const std::string& path, uint64_t bytes) {
  std::string block;
  block +=
      "[Tue Dec 15 10:00:00.000000 2026] [mpm_winnt:notice] [pid 1] AH00455: Apache/2.4.58 "
      "(Win64) configured -- resuming normal operations\n";
  std::string chunk;
  for (int i = 0; chunk.size() < (1u << 20); ++i) {
    chunk += "[Tue Dec 15 10:00:" + std::to_string(10 + i % 50) + ".123456 2026] [" +
             (i % 17 == 0 ? "core:error" : "ssl:info") + "] [pid 4242:tid " +
             std::to_string(1000 + i % 300) +
             "] [client 127.0.0.1:52000] AH01964: Connection to child " + std::to_string(i) +
             " established (server localhost:443)\n";
  }
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f << block;
  for (uint64_t written = block.size(); written < bytes; written += chunk.size()) f << chunk;
}

struct Outcome {
  double ms = 0;
  long peakKb = 0;
  size_t lines = 0;
};

// Runs body in a child; the child writes its line count and time to a pipe.
Outcome InChild(const std::function<size_t()>& body) {
  int fds[2];
  if (pipe(fds) != 0) std::exit(2);
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    const auto t0 = Clock::now();
    const size_t lines = body();
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    char buf[64];
    const int n = std::snprintf(buf, sizeof buf, "%zu %.3f", lines, ms);
    if (write(fds[1], buf, static_cast<size_t>(n)) != n) _exit(3);
    _exit(0);
  }
  close(fds[1]);
  char buf[64] = {};
  const ssize_t got = read(fds[0], buf, sizeof buf - 1);
  close(fds[0]);
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  Outcome o;
  if (got > 0) std::sscanf(buf, "%zu %lf", &o.lines, &o.ms);
  o.peakKb = usage.ru_maxrss;
  return o;
}

size_t TailReader(const std::string& path) {
  qx::LogTail tail(path, qx::LogKind::kWebServer);
  return tail.Poll().lines.size();
}

// The obvious way: the whole file in memory, split, the last lines kept.
size_t WholeFile(const std::string& path) {
  std::vector<std::string> lines = qx::SplitLines(qx::ReadFileBytes(path));
  return std::min<size_t>(lines.size(), 2000);
}

// The frugal obvious way: the file streamed line by line, the last lines kept.
size_t Streamed(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::deque<std::string> last;
  std::string line;
  while (std::getline(in, line)) {
    last.push_back(line);
    if (last.size() > 2000) last.pop_front();
  }
  return last.size();
}

}  // namespace

int main(int argc, char** argv) {
  const uint64_t mb = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1024;
  const int runs = argc > 2 ? std::atoi(argv[2]) : 5;
  qx::test::TempDir dir("qxlogbench_");
  const std::string path = dir / "error.log";
  std::printf("generating a %llu MB log ...\n", static_cast<unsigned long long>(mb));
  Generate(path, mb << 20);

  struct Variant {
    const char* name;
    size_t (*body)(const std::string&);
  } variants[] = {{"tail reader (log view)", TailReader},
                  {"whole file read and split", WholeFile},
                  {"whole file streamed by line", Streamed}};
  std::printf("%-30s %12s %12s %14s %8s\n", "variant", "median ms", "max ms", "peak RSS MB",
              "lines");
  for (const Variant& v : variants) {
    std::vector<double> ms;
    long peak = 0;
    size_t lines = 0;
    for (int i = 0; i <= runs; ++i) {
      const Outcome o = InChild([&] { return v.body(path); });
      if (i == 0) continue;  // warms the page cache
      ms.push_back(o.ms);
      peak = std::max(peak, o.peakKb);
      lines = o.lines;
    }
    std::sort(ms.begin(), ms.end());
    std::printf("%-30s %12.2f %12.2f %14.1f %8zu\n", v.name, ms[ms.size() / 2], ms.back(),
                static_cast<double>(peak) / 1024.0, lines);
  }
  return 0;
}
