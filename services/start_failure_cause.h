#pragma once
// Telling the user why a service did not start, when its port is not the
// reason: the web server's configuration test, or what the database server
// wrote to its error log during this very start.
#include <string>

#include "base/runtime.h"
#include "services/start_diagnosis.h"

namespace qx {

// What must be noted before "net start" to explain its failure afterwards.
struct StartWatch {
  std::string errorLog;  // the database server's; empty when none is watched
  LogMark mark;
};

StartWatch WatchStart(const Runtime& rt, const std::string& serviceName);

// What the attempts at starting one server leave for the explanation, given
// once after the start-all sequence has given up: the explanation must not
// break the lines of the attempts and of the sequence's own outcome, and a
// configuration test is worth running once, not once per attempt.
struct FailedStart {
  bool started = false;    // some attempt ran "net start"
  bool portTaken = false;  // the latest attempt that ran it found its port held
  StartWatch watch;        // noted before the first attempt's "net start"
};

// A heading, the first lines that explain the failure and, when they show a
// known cause, a line of advice (AdviceFor); nothing when no line does. Never
// throws.
void ExplainStartFailure(Runtime& rt, const std::string& serviceName, const StartWatch& watch);
// The same for a server whose attempts all failed; nothing when none reached
// "net start" or the port it used was taken, since the panel has said so.
void ExplainStartFailure(Runtime& rt, const std::string& serviceName, const FailedStart& failed);

}  // namespace qx
