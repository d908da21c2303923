#pragma once
#include "base/runtime.h"
#include "cli/options.h"
#include "cli/terminal_ui.h"

namespace qx::cli {

// Runs one command on a fresh runtime; the exit code (0 success, 1 failure).
// Exceptions from the core reach the caller.
int RunCommand(Runtime& rt, TerminalUi& ui, const Options& options);

}  // namespace qx::cli
