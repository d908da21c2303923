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

StartWatch WatchStart(Runtime& rt, const std::string& serviceName);
// A heading and the first lines that explain the failure; nothing when no
// line does. Never throws.
void ExplainStartFailure(Runtime& rt, const std::string& serviceName, const StartWatch& watch);

}  // namespace qx
