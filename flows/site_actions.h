#pragma once
// The Backup and script-generation menu commands as both front ends run them
// (the same checks, panel lines, questions and messages), and the menu
// commands that open a window of the system's.
#include <optional>
#include <string>

#include "base/runtime.h"

namespace qx {

// "explorer <folder>", shown, launched: the folder window is the user's and
// nothing waits on it.
void OpenFolderInExplorer(const Runtime& rt, const std::string& folder);
// cmd.exe /c "start services.msc", hidden, launched likewise: the Windows
// services console opens.
void OpenServicesConsole(const Runtime& rt);
// Why a backup cannot run now (no backup script, the services not both
// running), as the text to tell the user; nothing when it can run. Reads
// apache.Status and mysql.Status only.
std::optional<std::string> BackupUnavailable(const Runtime& rt);
// Runs the backup, then offers to open its folder or says it failed. True
// when a backup folder came back.
bool BackupAndOffer(Runtime& rt);
// Both: what the menu entry does.
bool BackupCommand(Runtime& rt);
// True when the initialisation script ended with exit code 0.
bool InitBatCommand(Runtime& rt);

}  // namespace qx
