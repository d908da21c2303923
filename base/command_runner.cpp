#include "base/command_runner.h"

#include <algorithm>

#include "base/format.h"
#include "base/panel.h"
#include "base/text_cut.h"
#include "base/trace.h"
#include "platform/files.h"
#include "platform/output_cap.h"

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

void TraceStart(const Setup& rt, const std::string& commandLine, bool wait,
                const std::vector<std::string>& textsToHide) {
  TraceLog(rt, "> Excute Commands",
           Mask(commandLine, textsToHide) + " (wait? " + BoolText(wait, "true", "false") + ")");
}

void TraceEnd(const Setup& rt, const CommandOutput& out,
              const std::vector<std::string>& textsToHide) {
  if (rt.DebugMode <= 1) return;
  TraceLog(rt, "   Exit code: " + std::to_string(out.exitCode), kNoValue);
  TraceLog(rt, "   Output length: " + std::to_string(out.lines.size()), kNoValue);
  for (const auto& l : out.lines) TraceLog(rt, " - " + Mask(l, textsToHide), kNoValue);
}

// A stream as its lines will read: where the cap left bytes out, a line says so.
std::string WithLeftOutMark(std::string bytes, uint64_t leftOut, size_t cap) {
  if (leftOut == 0) return bytes;
  const size_t head = std::min(KeptHeadBytes(cap), bytes.size());
  bytes.insert(head, "\r\n\xE2\x80\xA6(" + std::to_string(leftOut) + " bytes left out)\r\n");
  return bytes;
}

ProcessResult RunOrThrow(const Setup& rt, const ProcessRequest& req,
                         const std::vector<std::string>& textsToHide) {
  try {
    return rt.platform.RunProcess(req);
  } catch (const ProcessStartError& e) {
    // The text reaches a message box; a secret on the command line stays
    // hidden there too, and a command line of megabytes is cut.
    throw CommandStartError(Format("Failed to execute %s : %d",
                                   {CutForMessage(Mask(req.commandLine, textsToHide)), e.code()}));
  }
}

}  // namespace

CommandOutput ExecuteCommand(Runtime& rt, const std::string& commandLine,
                             const CommandOptions& options) {
  TraceStart(rt, commandLine, options.wait, options.textsToHide);
  const int timeoutMs =
      options.timeLimit == TimeLimit::kBounded && rt.CommandTimeoutMs > 0 ? rt.CommandTimeoutMs : 0;
  ProcessRequest req;
  req.commandLine = commandLine;
  req.workDir = rt.records().os.Location;
  req.wait = options.wait;
  req.hideWindow = options.hideWindow;
  req.stdinText = options.stdinText;
  req.stdinFile = options.stdinFile;
  if (!req.stdinFile.empty()) req.stdinText.reset();
  req.timeoutMs = timeoutMs;
  if (options.timeLimit == TimeLimit::kNone) req.outputCap = kUntimedOutputCap;
  ProcessResult res = RunOrThrow(rt, req, options.textsToHide);
  if (res.timedOut) {
    res.exitCode = kTimedOutExitCode;
    // The user learns of it, but after the line the caller is writing: its
    // "失败。" must still end that line.
    PrintMessageAfterLine(
        rt,
        Format(Lang(rt, "message/commandTimedOut", "命令在 %d 秒内没有结束，已被终止：%s"),
               {(timeoutMs + 999) / 1000, CutForMessage(Mask(commandLine, options.textsToHide))}));
  } else if (!options.wait) {
    // Without a wait the child may still run: its exit code is the still-running value.
    res.exitCode = 259;
  }
  std::string buffer = WithLeftOutMark(std::move(res.out), res.outLeftOut, req.outputCap);
  buffer += WithLeftOutMark(std::move(res.err), res.errLeftOut, req.outputCap);
  if (!buffer.empty()) TraceLog(rt, "", kNoValue);
  CommandOutput out;
  out.lines = SplitLines(std::move(buffer));
  out.exitCode = res.exitCode;
  out.timedOut = res.timedOut;
  if (out.timedOut)
    TraceLog(rt, "   Timed out after " + std::to_string(timeoutMs) + " ms", kNoValue);
  TraceEnd(rt, out, options.textsToHide);
  return out;
}

void LaunchCommand(const Runtime& rt, const std::string& commandLine, bool hideWindow) {
  TraceStart(rt, commandLine, false, {});
  ProcessRequest req;
  req.commandLine = commandLine;
  req.workDir = rt.records().os.Location;
  req.hideWindow = hideWindow;
  req.detached = true;
  RunOrThrow(rt, req, {});
  // Nothing was read: the trace shows a run without wait that printed nothing.
  TraceEnd(rt, CommandOutput{}, {});
}

std::string ShellCommandLine(const std::string& command) {
  return "cmd.exe /c \"" + command + "\"";
}

CommandOutput RunShellCommand(Runtime& rt, const std::string& command) {
  return ExecuteCommand(rt, ShellCommandLine(command));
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
