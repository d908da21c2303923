#pragma once
// Helpers for the platform tests: a scratch folder and a runner that can never
// hang the test binary.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <future>
#include <string>
#include <thread>

#include "platform/process.h"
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

inline ProcessRequest Req(const std::string& line, bool wait = true) {
  ProcessRequest r;
  r.commandLine = line;
  r.wait = wait;
  return r;
}

}  // namespace qx::test
