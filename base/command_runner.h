#pragma once
// The only way any operation runs an external program.
#include <cstddef>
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
  // and the panel has a line naming the command (once the line being written
  // is complete).
  bool timedOut = false;
};

// How long a command may take.
enum class TimeLimit {
  // rt.CommandTimeoutMs: a tool that answers at once (sc, net, the server
  // install switches, the probes, htpasswd, the database client), which
  // must not keep an operation, and the window, busy for ever when it hangs.
  kBounded,
  // As long as it takes: a job the user started and waits for (the backup and
  // initialisation scripts, the runtime installer, a typed command). Ending
  // one half-way would be worse than waiting: a cut backup looks like a good one.
  kNone,
};

// The most kept of each output stream of a job without a time limit: nothing
// else bounds what such a job writes, and a failed backup shows it all on the
// panel. Its beginning and its end are kept, with a line between them saying
// how much was left out: "…(N bytes left out)".
inline constexpr size_t kUntimedOutputCap = 512 * 1024;

struct CommandOptions {
  bool wait = false;       // wait for the exit after the output has ended
  bool hideWindow = true;  // false: the operating system's default display
  TimeLimit timeLimit = TimeLimit::kBounded;
  std::vector<std::string> textsToHide{};  // masked in the trace and the start error
  std::optional<std::string> stdinText{};  // written, then standard input is closed
  // Standard input read from this file instead of stdinText (an import far
  // larger than memory should hold).
  std::string stdinFile{};
};

// Throws CommandStartError ("Failed to execute %s : %d") when the child cannot start.
// The options by name at the call: ExecuteCommand(rt, line, {.wait = true}).
CommandOutput ExecuteCommand(Runtime& rt, const std::string& commandLine,
                             const CommandOptions& options = {});

// Starts a program the user is meant to see and keep (a folder window, the
// services console) and returns as soon as it has started; nothing is read
// or waited for. Such a program may keep the standard streams it was given
// open for as long as it runs (explorer and mmc do), so it gets none of ours;
// and it is never ended by us. Traced as ExecuteCommand traces a run without
// wait. Throws CommandStartError when it cannot start.
void LaunchCommand(const Runtime& rt, const std::string& commandLine, bool hideWindow);

// Case-sensitive substring test over the lines, first hit wins; the one way a
// command's output is searched.
bool OutputContains(const std::vector<std::string>& lines, const std::string& text);
bool LineContains(const std::string& line, const std::string& text);

// cmd.exe /c "command": the command line of a shell command.
std::string ShellCommandLine(const std::string& command);
// ShellCommandLine(command), no wait, hidden, bounded.
CommandOutput RunShellCommand(Runtime& rt, const std::string& command);

class CommandStartError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace qx
