#pragma once
// qxctl's database commands: db-dump and db-restore FOLDER [DATABASE].
#include <string>
#include <vector>

#include "base/runtime.h"

namespace qx::cli {

bool IsDbCommand(const std::string& command);

// Loads the settings, the user's language and the layout itself; the caller
// holds the front-end lock. Returns the exit code (0 success, 1 failure).
int RunDbCommand(Runtime& rt, const std::string& command, const std::vector<std::string>& args);

}  // namespace qx::cli
