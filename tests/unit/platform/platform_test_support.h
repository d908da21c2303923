#pragma once
// Helpers for the platform tests: a scratch folder and a runner that can never
// hang the test binary.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/process.h"
#include "support/proc_stat.h"
#include "support/temp_dir.h"

namespace qx::test {

using ScratchDir = TempDir;

// Runs the real process runner; a call that has not returned after the bound
// ends the whole binary with a message instead of hanging the suite.
inline ProcessResult RunBounded(const ProcessRequest& req, int seconds = 20) {
  auto task = std::make_shared<std::packaged_task<ProcessResult()>>(
      [req] { return RunProcessNative(req); });
  auto fut = task->get_future();
  std::thread([task] { (*task)(); }).detach();
  if (fut.wait_for(std::chrono::seconds(seconds)) != std::future_status::ready) {
    std::fprintf(stderr, "process runner hung on: %s\n", req.commandLine.c_str());
    std::fflush(stderr);
    ::_exit(3);
  }
  return fut.get();
}

// Our own children that have ended and wait to be reaped.
inline std::vector<int> OurZombiesNow() {
  std::vector<int> zombies;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    const int pid = std::stoi(name);
    const auto info = ReadProc(pid);
    if (info && info->ppid == ::getpid() && info->state == 'Z') zombies.push_back(pid);
  }
  return zombies;
}

// The zombies among our children that are still there after 5 s, in which
// every reaper of ours has had its turn.
inline std::vector<int> OurZombies() {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  for (;;) {
    std::vector<int> zombies = OurZombiesNow();
    if (zombies.empty() || std::chrono::steady_clock::now() > end) return zombies;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

// The text of a file that a program started without us waits to write, once
// it holds a full line; "" when none came within 10 s.
inline std::string AwaitLine(const std::string& path) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  for (;;) {
    std::ifstream in(path);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!text.empty() && text.back() == '\n') return text.substr(0, text.size() - 1);
    if (std::chrono::steady_clock::now() > end) return {};
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

inline ProcessRequest Req(const std::string& line, bool wait = true) {
  ProcessRequest r;
  r.commandLine = line;
  r.wait = wait;
  return r;
}

}  // namespace qx::test
