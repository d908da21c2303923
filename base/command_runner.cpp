#include "base/command_runner.h"

#include "base/format.h"
#include "base/panel.h"
#include "base/text_cut.h"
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

namespace {

CommandOutput Run(Runtime& rt, const std::string& commandLine, bool wait, bool hideWindow,
                  const std::vector<std::string>& textsToHide,
                  const std::optional<std::string>& stdinText, int timeoutMs) {
  TraceLog(rt, "> Excute Commands",
           Mask(commandLine, textsToHide) + " (wait? " + BoolText(wait, "true", "false") + ")");
  ProcessRequest req;
  req.commandLine = commandLine;
  req.workDir = rt.os.Location;
  req.wait = wait;
  req.hideWindow = hideWindow;
  req.stdinText = stdinText;
  req.timeoutMs = timeoutMs;
  ProcessResult res;
  try {
    res = rt.platform.RunProcess(req);
  } catch (const ProcessStartError& e) {
    // The text reaches a message box; a secret on the command line stays
    // hidden there too, and a command line of megabytes is cut.
    throw CommandStartError(Format("Failed to execute %s : %d",
                                   {CutForMessage(Mask(commandLine, textsToHide)), e.code()}));
  }
  if (res.timedOut) {
    res.exitCode = kTimedOutExitCode;
    PrintFormatMessage(rt,
                       Lang(rt, "message/commandTimedOut", "命令在 %d 秒内没有结束，已被终止：%s"),
                       {(timeoutMs + 999) / 1000, CutForMessage(Mask(commandLine, textsToHide))});
  } else if (!wait) {
    // Without a wait the child may still run: its exit code is the still-running value.
    res.exitCode = 259;
  }
  std::string buffer = std::move(res.out);
  buffer += res.err;
  if (!buffer.empty()) TraceLog(rt, "", kNoValue);
  CommandOutput out;
  out.lines = SplitLines(std::move(buffer));
  out.exitCode = res.exitCode;
  out.timedOut = res.timedOut;
  if (out.timedOut)
    TraceLog(rt, "   Timed out after " + std::to_string(timeoutMs) + " ms", kNoValue);
  if (rt.DebugMode > 1) {
    TraceLog(rt, "   Exit code: " + std::to_string(out.exitCode), kNoValue);
    TraceLog(rt, "   Output length: " + std::to_string(out.lines.size()), kNoValue);
    for (const auto& l : out.lines) TraceLog(rt, " - " + Mask(l, textsToHide), kNoValue);
  }
  return out;
}

}  // namespace

CommandOutput ExecuteCommand(Runtime& rt, const std::string& commandLine, bool wait,
                             bool hideWindow, const std::vector<std::string>& textsToHide,
                             const std::optional<std::string>& stdinText) {
  return Run(rt, commandLine, wait, hideWindow, textsToHide, stdinText,
             rt.CommandTimeoutMs > 0 ? rt.CommandTimeoutMs : 0);
}

CommandOutput ExecuteCommandUnbounded(Runtime& rt, const std::string& commandLine, bool wait,
                                      bool hideWindow) {
  return Run(rt, commandLine, wait, hideWindow, {}, std::nullopt, 0);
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
