#include "cli/options.h"

#include <algorithm>
#include <array>

namespace qx::cli {

namespace {
constexpr std::array<const char*, 6> kCommands{"status",  "start",     "stop",
                                               "restart", "uninstall", "report"};
// Commands of the site's data; they judge their own options.
constexpr std::array<const char*, 3> kSiteCommands{"backup", "init-scripts", "db-password"};

template <size_t N>
bool Among(const std::array<const char*, N>& list, const std::string& word) {
  return std::find(list.begin(), list.end(), word) != list.end();
}
}  // namespace

const char* UsageText() {
  return "usage: qxctl [--root FOLDER] [--yes] status|start|stop|restart|uninstall\n"
         "       qxctl [--root FOLDER] [--yes] backup|init-scripts\n"
         "       qxctl [--root FOLDER] [--yes] db-password [--check-weak]\n"
         "       qxctl [--root FOLDER] report\n"
         "  --root FOLDER  the installation folder (default: the folder qxctl is in)\n"
         "  --yes          answer Yes to every question (default: No)\n"
         "  db-password    reads the new password as one line of standard input;\n"
         "                 --check-weak offers a strong one when the current one is weak\n"
         "  report         prints a support report with every password masked\n";
}

std::optional<Options> ParseOptions(const std::vector<std::string>& args, std::string& error) {
  Options o;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "-h" || a == "--help") {
      o.command = "help";
      return o;
    }
    if (a == "--yes" || a == "-y") {
      o.yes = true;
    } else if (a == "--root") {
      if (i + 1 >= args.size() || args[i + 1].empty()) {
        error = "--root needs a folder";
        return std::nullopt;
      }
      o.root = args[++i];
    } else if (a.rfind("--root=", 0) == 0 && a.size() > 7) {
      o.root = a.substr(7);
    } else if (!a.empty() && a[0] == '-' && Among(kSiteCommands, o.command)) {
      o.commandArgs.push_back(a);
    } else if (!a.empty() && a[0] == '-') {
      error = "unknown option: " + a;
      return std::nullopt;
    } else if (!o.command.empty()) {
      error = "only one command at a time: " + o.command + ", " + a;
      return std::nullopt;
    } else if (!Among(kCommands, a) && !Among(kSiteCommands, a)) {
      error = "unknown command: " + a;
      return std::nullopt;
    } else {
      o.command = a;
    }
  }
  if (o.command.empty()) {
    error = "no command given";
    return std::nullopt;
  }
  return o;
}

}  // namespace qx::cli
