#pragma once
// Telling the user why a service did not start, when its port is not the
// reason: the web server's configuration test, or what the database server
// wrote to its error log during this very start.
#include <optional>
#include <string>
#include <vector>

#include "base/runtime.h"
#include "services/db_run_log.h"
#include "services/start_diagnosis.h"

namespace qx {

// What must be noted before "net start" to explain its failure afterwards.
struct StartWatch {
  std::string errorLog;  // the database server's; empty when none is watched
  LogMark mark;
  DbRunEnd previousRun;  // how the log's last run before this start ended
};

StartWatch WatchStart(const Runtime& rt, const std::string& serviceName);

// A port an attempt found held, with its holder as the system named it then:
// by the time the sequence has given up the holder may be gone.
struct HeldPort {
  int port = 0;
  std::string owner;  // empty when the system could not tell
};

// What the attempts at starting one server leave behind, said once after the
// start-all sequence's outcome: such lines must not break the lines of the
// attempts and of the outcome, and netsh and the configuration test are worth
// running once, not once per attempt.
struct StartAttempts {
  std::optional<int> configuredPort;  // the port the first attempt began with
  bool started = false;               // some attempt ran "net start"
  bool portTaken = false;             // the latest attempt that ran it found its port held
  StartWatch watch;                   // noted before the first attempt's "net start"
  std::vector<HeldPort> heldPorts;    // each port once, in the order found
};

// Who held the ports the attempts found taken. For a server that runs in the
// end nothing is to be stopped and started again: a server the automatic port
// change moved off its configured port is told where it runs now and why.
// Never throws.
void ExplainHeldPorts(Runtime& rt, const std::string& serviceName, const StartAttempts& attempts,
                      bool running);

// A heading, the first lines that explain the failure and, when they show a
// known cause, a line of advice (AdviceFor); nothing when no line does. Never
// throws.
void ExplainStartFailure(Runtime& rt, const std::string& serviceName, const StartWatch& watch);
// The same for a server whose attempts all failed; nothing when none reached
// "net start" or the port it used was taken, since ExplainHeldPorts says so.
void ExplainStartFailure(Runtime& rt, const std::string& serviceName,
                         const StartAttempts& attempts);
// The same under a heading of its own, for a server that runs but does not
// answer: nothing failed to start.
void ExplainSilentServer(Runtime& rt, const std::string& serviceName, const StartWatch& watch);

}  // namespace qx
