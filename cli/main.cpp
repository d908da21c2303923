// qxctl: the control panel without its window, for scripts, servers and tests.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include "cli/cli_platform.h"
#include "cli/commands.h"
#include "cli/options.h"
#include "cli/terminal_ui.h"
#include "platform/console.h"
#include "platform/paths.h"

namespace {

// Builds a program path inside the chosen root, since the installation folder is derived from that
// path; no file has to exist under it. An empty root gives an empty path, and CliPlatform then
// reports the real one.
std::string ProgramPathFor(const std::string& root) {
  if (root.empty()) return {};
  // Normalizing keeps a trailing separator, so the loop strips it: "/srv/panel/" becomes
  // "/srv/panel/qxctl" where Sep() is a slash.
  std::string folder = std::filesystem::absolute(root).lexically_normal().string();
  while (folder.size() > 1 && (folder.back() == '/' || folder.back() == '\\')) folder.pop_back();
  return folder + qx::Sep() + "qxctl";
}

int Run(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  std::string error;
  const auto options = qx::cli::ParseOptions(args, error);
  if (!options) {
    qx::cli::WriteShown(stderr, "qxctl: " + error + "\n" + qx::cli::UsageText());
    return 1;
  }
  if (options->command == "help") {
    qx::WriteUtf8(stdout, qx::cli::UsageText());
    return 0;
  }
  const char* noWaitSetting = std::getenv("QXCTL_NO_WAIT");
  // Watching waits between readings, which are no settling waits to skip.
  const bool noWait =
      noWaitSetting != nullptr && std::string(noWaitSetting) == "1" && options->command != "watch";
  qx::cli::CliPlatform platform(ProgramPathFor(options->root), noWait);
  qx::cli::TerminalUi ui(stdout, stderr, options->yes);
  // Declared after platform and ui, which it works through, so it is destroyed before them.
  qx::Runtime rt(platform, ui);
  try {
    return qx::cli::RunCommand(rt, ui, *options);
  } catch (...) {
    // Finish has to run here, while ui still exists; main then prints the error and returns 1.
    ui.Finish();
    throw;
  }
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return Run(argc, argv);
  } catch (const std::exception& e) {
    qx::cli::WriteShown(stderr, std::string("qxctl: ") + e.what() + "\n");
  } catch (...) {
    qx::WriteUtf8(stderr, "qxctl: unexpected error\n");
  }
  return 1;
}
