#include "base/command_runner.h"

#include "base/format.h"
#include "base/trace.h"
#include "platform/files.h"

namespace qx {

namespace {
std::string Mask(std::string text, const std::vector<std::string>& hide) {
  for (const auto& h : hide) {
    if (h.empty()) continue;
    const std::string stars(h.size(), '*');
    for (size_t p = text.find(h); p != std::string::npos; p = text.find(h, p + stars.size()))
      text.replace(p, h.size(), stars);
  }
  return text;
}
}  // namespace

CommandOutput ExecuteCommand(Runtime& rt, const std::string& commandLine, bool wait,
                             bool hideWindow, const std::vector<std::string>& textsToHide,
                             const std::optional<std::string>& stdinText) {
  TraceLog(rt, "> Excute Commands",
           Mask(commandLine, textsToHide) + " (wait? " + BoolText(wait, "true", "false") + ")");
  ProcessRequest req;
  req.commandLine = commandLine;
  req.workDir = rt.os.Location;
  req.wait = wait;
  req.hideWindow = hideWindow;
  req.stdinText = stdinText;
  ProcessResult res;
  try {
    res = rt.platform.RunProcess(req);
  } catch (const ProcessStartError& e) {
    // The text reaches a message box; a secret on the command line stays hidden there too.
    throw CommandStartError(
        Format("Failed to execute %s : %d", {Mask(commandLine, textsToHide), e.code()}));
  }
  // Without a wait the child may still run: its exit code is the still-running value.
  if (!wait) res.exitCode = 259;
  std::string buffer = std::move(res.out);
  buffer += res.err;
  if (!buffer.empty()) TraceLog(rt, "", kNoValue);
  CommandOutput out;
  out.lines = SplitLines(buffer);
  out.exitCode = res.exitCode;
  if (rt.DebugMode > 1) {
    TraceLog(rt, "   Exit code: " + std::to_string(out.exitCode), kNoValue);
    TraceLog(rt, "   Output length: " + std::to_string(out.lines.size()), kNoValue);
    for (const auto& l : out.lines) TraceLog(rt, " - " + Mask(l, textsToHide), kNoValue);
  }
  return out;
}

CommandOutput RunShellCommand(Runtime& rt, const std::string& command) {
  return ExecuteCommand(rt, "cmd.exe /c \"" + command + "\"", false, true);
}

bool LineContains(const std::string& line, const std::string& text) {
  return !text.empty() && line.find(text) != std::string::npos;
}

bool OutputContains(const std::vector<std::string>& lines, const std::string& text) {
  for (const auto& line : lines)
    if (LineContains(line, text)) return true;
  return false;
}

}  // namespace qx
