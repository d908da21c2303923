/*
 * Runs posted jobs in order on one thread; Post and Loop share the queue under mutex_.
 */
#include "app/job_worker.h"

namespace qx {

// thread_ is declared last, so the members Loop uses exist before it starts.
JobWorker::JobWorker() : thread_([this] { Loop(); }) {}

JobWorker::~JobWorker() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
    jobs_.clear();
  }
  wake_.notify_one();
  thread_.join();
}

void JobWorker::Post(std::function<void()> job) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    jobs_.push_back(std::move(job));
  }
  wake_.notify_one();
}

void JobWorker::Loop() {
  for (;;) {
    std::function<void()> job;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
      if (stopping_) return;
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    // Run with the mutex released, so Post never waits for a job.
    job();
  }
}

}  // namespace qx
