/*
 * Finds a service program's version by running it with its version switch, and gives the panel's
 * own from the build-time QX_VERSION macro.
 */
#include "config/version.h"

#include "base/command_runner.h"
#include "base/panel.h"

#ifndef QX_VERSION
#error "QX_VERSION comes from the project version in CMakeLists.txt"
#endif

namespace qx {

std::string GetVersion(Runtime& rt, const std::string& which, bool print) {
  std::string command;
  if (which == "php") {
    command = rt.records().php.Exe + " --version";
  } else if (which == "mysql") {
    command = rt.records().mysql.ServerExe + " --version";
  } else if (which == "apache") {
    command = rt.records().apache.Exe + " -v";
  } else {
    // An unknown name ends here, before a command is run or a line printed.
    return {};
  }
  const CommandOutput out = ExecuteCommand(rt, command, {.wait = true});
  // Only the first output line counts; no output gives an empty version.
  std::string version = out.lines.empty() ? std::string() : out.lines.front();
  if (print) PrintFormatMessage(rt, Lang(rt, "message/version", "%s版本：%s"), {which, version});
  return version;
}

std::string VersionText() {
  return QX_VERSION;
}

}  // namespace qx
