#pragma once
// The Backup and script-generation menu commands as the headless front end
// runs them: the same checks, panel lines, questions and messages.
#include <string>

#include "base/runtime.h"

namespace qx {

// "explorer <folder>", shown, not waited for.
void OpenFolderInExplorer(Runtime& rt, const std::string& folder);
// True when a backup folder came back. Reads apache.Status and mysql.Status.
bool BackupCommand(Runtime& rt);
// True when the initialisation script ended with exit code 0.
bool InitBatCommand(Runtime& rt);

}  // namespace qx
