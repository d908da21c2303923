#pragma once
#include <functional>

#include "base/runtime.h"
#include "flows/server_ready.h"

namespace qx {

// databaseWatch, when given: where the database server's error log stood
// before its start, for AwaitServersReady's explanation; the caller then tells
// how the database's last run ended once the server has answered
// (TellLastRunEnd), as StartServicesAndAwaitReady does.
bool StartServices(Runtime& rt, StartWatch* databaseWatch = nullptr);
bool StopServices(Runtime& rt);

// What the window's Run and qxctl's start do: the start-all sequence and,
// when it leaves both services running, the wait for both servers to answer.
struct StartOutcome {
  bool running = false;  // the sequence's own verdict, which the buttons follow
  bool serving = false;  // both servers answered; never without running
};
struct StartHooks {
  // The sequence has ended, before any server is asked: the window sets its
  // buttons from the verdict here, not after the wait.
  std::function<void(bool running)> sequenceEnded;
  ServerAnswered answered;
};
StartOutcome StartServicesAndAwaitReady(Runtime& rt, const StartHooks& hooks = {},
                                        const ReadyLimits& limits = {});

}  // namespace qx
