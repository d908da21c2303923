#pragma once
// qxctl's site commands: backup, init-scripts and db-password.
#include <istream>
#include <string>
#include <vector>

#include "base/runtime.h"

namespace qx::cli {

bool IsSiteCommand(const std::string& command);

// Loads the settings, the user's language and the layout itself; the caller
// holds the front-end lock. `args` are the words after the command
// ("--check-weak"); `yes` answers the questions; db-password reads the new
// password as one line of `in`. Returns the exit code (0 success, 1 failure).
int RunSiteCommand(Runtime& rt, const std::string& command, const std::vector<std::string>& args,
                   bool yes, std::istream& in);

}  // namespace qx::cli
