#pragma once
// The database server as a repair step runs it: the stack's own server
// program started directly on the data folder with my.ini and the step's
// switches on its command line (never in the user's templates), networking
// off, watched through its error log until it is ready, fails, or sits in
// recovery without a word.
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "base/runtime.h"
#include "platform/server_process.h"
#include "services/start_diagnosis.h"

namespace qx {

struct StepLimits {
  // The most a start may take before it is ended: recovery of a large
  // database takes minutes, not hours.
  int readyMs = 600000;
  // A server that runs without adding a line to its log for this long is
  // stuck in recovery (seen with a truncated Aria log).
  int quietMs = 60000;
  // The most an orderly shutdown may take before the server is ended.
  int stopMs = 120000;
  int pollMs = 200;
  const std::atomic<bool>* cut = nullptr;
};

enum class StepStart { kUp, kFailed, kStuck, kEnded };

struct StepRun {
  StepStart outcome = StepStart::kFailed;
  std::vector<std::string> lines;  // what the error log gained during the start
};

class StepServer {
 public:
  StepServer(Runtime& rt, StepLimits limits);
  ~StepServer();
  // Starts with these switches and waits for the outcome. A server that is
  // up stays up until Stop(); one that failed or was ended is gone.
  StepRun Start(const std::vector<std::string>& switches);
  // A run that ends by itself (a heuristic recovery): waits for its end.
  StepRun RunToEnd(const std::vector<std::string>& switches);
  // Orderly shutdown within the bound, ended hard past it; true when orderly.
  bool Stop();
  const LocalEndpoint& endpoint() const { return endpoint_; }

 private:
  StepRun Watch(const LogMark& mark);
  bool Cut() const { return limits_.cut && limits_.cut->load(); }

  Runtime& rt_;
  StepLimits limits_;
  LocalEndpoint endpoint_;
  std::string errorLog_;
  std::unique_ptr<ServerProcess> process_;
};

}  // namespace qx
