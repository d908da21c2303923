#pragma once
// The dump a rescue takes from a server started in InnoDB's recovery mode:
// every database, in the dumps' layout, into a folder of its own. The repair
// reaches the dump through this seam so that a test can stand in for it.
#include <functional>
#include <string>
#include <vector>

#include "base/runtime.h"

namespace qx {

struct RescueDumpResult {
  bool ok = false;
  std::vector<std::string> databases;
  std::string message;  // why it failed, or a warning worth a line
};

// socket: the endpoint of the server (LocalOnlyEndpoint's); folder: the final
// folder to create; keepGoing false ends it.
using RescueDumper = std::function<RescueDumpResult(Runtime& rt, const std::string& socket,
                                                    const std::string& folder,
                                                    const std::function<bool()>& keepGoing)>;

RescueDumpResult DumpForRescue(Runtime& rt, const std::string& socket, const std::string& folder,
                               const std::function<bool()>& keepGoing);

}  // namespace qx
