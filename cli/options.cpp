/*
 * Turns the argument words into one Options value in a single pass from left to right, or into an
 * error text and no value. The options shared by the commands are matched first, then dash words,
 * then plain words, and what a word means depends on the command already read. Rules that need the
 * whole line, such as a missing command or --seconds without watch, are checked after the loop.
 * Arguments belonging to a site command are collected but not judged.
 */
#include "cli/options.h"

#include <algorithm>
#include <array>

namespace qx::cli {

namespace {
constexpr std::array<const char*, 8> kCommands{"status",    "start",  "stop",  "restart",
                                               "uninstall", "report", "watch", "db-repair"};
// Commands of the site's data; they judge their own options.
constexpr std::array<const char*, 5> kSiteCommands{"backup", "init-scripts", "db-password",
                                                   "db-dump", "db-restore"};

// The std::string operand makes find compare text rather than pointers. An empty word matches no
// entry, so a dash word that comes before the command is not taken for a site command's option.
template <size_t N>
bool Among(const std::array<const char*, N>& list, const std::string& word) {
  return std::find(list.begin(), list.end(), word) != list.end();
}

// A whole number of seconds, digits only; more than a few years' worth is a
// typing slip, and would overflow the clock's milliseconds besides.
std::optional<int64_t> WatchSecondsOf(const std::string& text) {
  // Nine digits allow at most 999999999 seconds, which is 999999999000 milliseconds and fits
  // easily in 64 bits. Leading zeros count too, so "0000000060" is refused.
  constexpr size_t kMaxDigits = 9;
  // Without the empty test, "--seconds=" would pass as 0.
  if (text.empty() || text.size() > kMaxDigits) return std::nullopt;
  int64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}
}  // namespace

const char* UsageText() {
  return "usage: qxctl [--root FOLDER] [--yes] status|start|stop|restart|uninstall\n"
         "       qxctl [--root FOLDER] [--yes] backup|init-scripts\n"
         "       qxctl [--root FOLDER] [--yes] db-password [--check-weak]\n"
         "       qxctl [--root FOLDER] db-dump\n"
         "       qxctl [--root FOLDER] [--yes] db-restore FOLDER [DATABASE]\n"
         "       qxctl [--root FOLDER] report\n"
         "       qxctl [--root FOLDER] watch [--seconds N]\n"
         "       qxctl [--root FOLDER] [--yes] db-repair\n"
         "  --root FOLDER  the installation folder (default: the folder qxctl is in)\n"
         "  --yes          answer Yes to every question (default: No)\n"
         "  start          exits 0 once both servers answer on their ports, 2 when they\n"
         "                 run but one does not answer within 15 s, 1 when the start fails\n"
         "  db-password    reads the new password as one line of standard input;\n"
         "                 --check-weak offers a strong one when the current one is weak\n"
         "  db-dump        dumps every database into the dump folder, then removes the\n"
         "                 oldest dumps beyond the number and size to keep\n"
         "  db-restore     checks the dump in FOLDER, dumps the current state, then\n"
         "                 imports the dump (or its DATABASE alone) and counts the tables\n"
         "  report         prints a support report with every password masked\n"
         "  watch          prints the time and each service's state and port, then a line\n"
         "                 with the time and the new state at each change, in the user's\n"
         "                 language, until Ctrl+C or N seconds have passed (exit 0);\n"
         "                 changes nothing and takes no lock\n"
         "  db-repair      with the database service stopped: copies the data folder,\n"
         "                 then repairs what the server's log names, step by step, and\n"
         "                 starts the service (exit 0 once it starts, 1 otherwise)\n";
}

std::optional<Options> ParseOptions(const std::vector<std::string>& args, std::string& error) {
  Options o;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Help ends the parsing at once, so later words go unchecked, while a mistake in an earlier
    // word has already returned its error.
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
      // Stepping i past the folder keeps the loop from reading it as a command. When --root is
      // repeated, the last one wins.
      o.root = args[++i];
    } else if (a.rfind("--root=", 0) == 0 && a.size() > 7) {
      // A bare "--root=" does not get here; it falls through to the dash-word branches below.
      o.root = a.substr(7);
    } else if (a == "--seconds" || a.rfind("--seconds=", 0) == 0) {
      const bool joined = a != "--seconds";
      if (!joined && i + 1 >= args.size()) {
        error = "--seconds needs a whole number of seconds";
        return std::nullopt;
      }
      // The prefix "--seconds=" has ten characters, so "--seconds=30" leaves "30"; the separate
      // form takes the next word and steps past it.
      const std::string value = joined ? a.substr(10) : args[++i];
      o.seconds = WatchSecondsOf(value);
      if (!o.seconds) {
        error = "--seconds needs a whole number of seconds: " + value;
        return std::nullopt;
      }
    } else if (!a.empty() && a[0] == '-' && Among(kSiteCommands, o.command)) {
      // Shared options were matched above, so --yes after a site command still sets o.yes and is
      // not collected here.
      o.commandArgs.push_back(a);
    } else if (!a.empty() && a[0] == '-') {
      error = "unknown option: " + a;
      return std::nullopt;
    } else if (!o.command.empty() && o.command == "db-restore") {
      // This must come before the one-command test, or the folder would be refused as a second
      // command. A database named "backup" is likewise kept as an argument. RunDbCommand checks
      // how many there are.
      o.commandArgs.push_back(a);  // the dump folder and the database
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
  // Tested only after the loop because options may precede the command: "--seconds 5 watch" is
  // valid.
  if (o.seconds && o.command != "watch") {
    error = "--seconds belongs to watch";
    return std::nullopt;
  }
  return o;
}

}  // namespace qx::cli
