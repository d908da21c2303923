#pragma once
// The only way any operation runs an external program.
#include <optional>
#include <string>
#include <vector>

#include "base/runtime.h"

namespace qx {

struct CommandOutput {
  std::vector<std::string> lines;  // stdout then stderr, raw bytes, split at CR LF / LF / CR
  int exitCode = 259;              // 259 when not waited for
  // The command passed rt.CommandTimeoutMs and was ended with everything it
  // started: lines hold what it wrote until then, exitCode is kTimedOutExitCode,
  // and the panel has a line naming the command.
  bool timedOut = false;
};

// Throws CommandStartError ("Failed to execute %s : %d") when the child cannot start.
CommandOutput ExecuteCommand(Runtime& rt, const std::string& commandLine, bool wait,
                             bool hideWindow, const std::vector<std::string>& textsToHide = {},
                             const std::optional<std::string>& stdinText = std::nullopt);
// The same without the time bound, for a program that waits for the user (the
// runtime installer) and may rightly take as long as the user does.
CommandOutput ExecuteCommandUnbounded(Runtime& rt, const std::string& commandLine, bool wait,
                                      bool hideWindow);
// Case-sensitive substring test over the lines, first hit wins; the one way a
// command's output is searched.
bool OutputContains(const std::vector<std::string>& lines, const std::string& text);
bool LineContains(const std::string& line, const std::string& text);

// cmd.exe /c "command", no wait, hidden.
CommandOutput RunShellCommand(Runtime& rt, const std::string& command);

class CommandStartError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace qx
