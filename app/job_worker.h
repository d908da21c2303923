#pragma once
// The one thread that runs the window's long jobs, one after the other: the
// operations and the service-state polls. Running them on one thread is what
// keeps a poll from overlapping an operation.
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace qx {

class JobWorker {
 public:
  JobWorker();
  // Lets the running job end, drops the ones not begun, and joins.
  ~JobWorker();
  JobWorker(const JobWorker&) = delete;
  JobWorker& operator=(const JobWorker&) = delete;

  // A job must not throw: nothing on this thread could tell anyone.
  void Post(std::function<void()> job);

 private:
  void Loop();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> jobs_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace qx
