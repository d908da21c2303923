#pragma once
// qxctl's site commands: backup, init-scripts and db-password.
#include <string>
#include <vector>

#include "base/runtime.h"

namespace qx::cli {

bool IsSiteCommand(const std::string& command);

// Loads the settings, the user's language and the layout itself; the caller
// holds the front-end lock. `args` are the words after the command
// ("--check-weak"); the Ui answers the questions and, for db-password, reads
// the new password as one line of standard input. Returns the exit code (0
// success, 1 failure).
int RunSiteCommand(Runtime& rt, const std::string& command, const std::vector<std::string>& args);

}  // namespace qx::cli
