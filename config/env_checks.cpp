#include "config/env_checks.h"

#include "base/command_runner.h"
#include "base/format.h"

namespace qx {

std::string DetectArchitecture(Runtime& rt) {
  if (rt.records().userConfig.ForceX86) return "x86";
  const CommandOutput out = RunShellCommand(rt, rt.records().os.RunnerLocation + "check_os.bat");
  return OutputContains(out.lines, "64") ? "x64" : "x86";
}

bool IsVcRuntimeInstalled(Runtime& rt) {
  const std::string command =
      rt.records().os.RunnerLocation + Format("vc_detector_%s.bat", {rt.records().os.Architecture});
  return OutputContains(ExecuteCommand(rt, command).lines, "INSTALLED");
}

void InstallVcRuntime(Runtime& rt) {
  // Shown, so the installer's own window reaches the user; returns once its
  // output has ended, that is when it has finished. It waits for the user,
  // so it has no time bound.
  ExecuteCommand(
      rt,
      rt.records().os.RunnerLocation + Format("vc_redist.%s.exe", {rt.records().os.Architecture}),
      {.wait = false, .hideWindow = false, .timeLimit = TimeLimit::kNone});
}

bool IsValidInstallPath(const std::string& path) {
  for (char c : path) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '_' || c == '\\' || c == '/' || c == ':';
    if (!ok) return false;
  }
  return true;
}

}  // namespace qx
