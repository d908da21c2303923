#pragma once
// After a start that left both services running: waiting until both servers
// serve, since a service manager's "running" only says the process lives.
// The panel gets one line when both answer, with the time it took; a server
// that runs but does not answer gets a line saying so and the explanation a
// failed start gets.
#include <atomic>
#include <functional>

#include "base/runtime.h"
#include "base/server.h"
#include "services/start_failure_cause.h"

namespace qx {

struct ReadyLimits {
  // A database server that recovers its tables after a crash takes seconds;
  // one that has not answered in this long will not without help.
  int totalMs = 15000;
  // Between rounds of questions: the ready line follows the port's first
  // answer by at most this much.
  int intervalMs = 100;
  // The most one question waits for its answer: a server that accepted the
  // connection but is still busy gets asked again rather than waited on.
  int attemptMs = 1000;
  // Set from another thread to end the wait early (a Stop or an Exit came):
  // it then says nothing and reports that not both answered.
  const std::atomic<bool>* cut = nullptr;
  // On the waiting thread once the wait has ended, before its lines are
  // written: a caller waiting on a copy of the runtime brings the copy's
  // catalogue up to date here (the language may have changed meanwhile).
  std::function<void()> beforeSaying;
};

// Told on the waiting thread the moment a server has answered.
using ServerAnswered = std::function<void(Server)>;

// Asks both servers on their recorded ports until both answered or the limit
// passed; true when both answered. databaseWatch: the database server's error
// log as it stood before its start, for the explanation.
bool AwaitServersReady(Runtime& rt, const StartWatch& databaseWatch,
                       const ServerAnswered& answered = {}, const ReadyLimits& limits = {});

}  // namespace qx
