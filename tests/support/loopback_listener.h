#pragma once
// A tiny server on 127.0.0.1 for the tests and benchmarks of the readiness
// probe: it accepts on its own thread and does one thing with every
// connection, the way a server that serves, stays silent or hangs up would.
#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace qx::test {

class LoopbackListener {
 public:
  enum class Act {
    kAnswer,  // reads the client's request (HTTP), then writes the answer and closes
    kGreet,   // writes the answer at once (a database greeting) and closes
    kSilent,  // holds the connection open and never writes
    kClose,   // closes the connection at once
  };
  // port 0: any free port.
  LoopbackListener(Act act, std::string answer = {}, int port = 0);
  ~LoopbackListener();
  LoopbackListener(const LoopbackListener&) = delete;
  LoopbackListener& operator=(const LoopbackListener&) = delete;

  int port() const { return port_; }
  int accepted() const { return accepted_.load(); }
  // What the last client sent before the answer.
  std::string LastRequest() const;

  // A port nobody listens on (just released by a listener of the test's own).
  static int FreePort();

 private:
  void Run();

  Act act_;
  std::string answer_;
  int fd_ = -1;
  int port_ = 0;
  int wake_[2] = {-1, -1};  // a write ends the thread
  std::atomic<int> accepted_{0};
  std::string lastRequest_;
  std::vector<int> held_;
  std::thread thread_;
};

}  // namespace qx::test
