// mysqld.exe of the Windows stand-in world: --version, --install, --remove,
// and the service itself (a listener on the port= of the [mysqld] section of
// its defaults file). As the real server registers itself, the service's
// command line is the program, --defaults-file="..." and the service name.
#include "winsim_win.h"

namespace {

using namespace winsim;

// The [mysqld] value of `key` in the defaults file; empty when none.
std::string MysqldValue(const std::string& ini, const std::string& key) {
  std::string text, section, value;
  if (ini.empty() || !ReadFileText(ini, text)) return value;
  for (const auto& raw : Lines(text)) {
    const std::string line = Trim(raw);
    if (!line.empty() && line[0] == '[') {
      section = Lower(line.substr(1, line.find(']') - 1));
      continue;
    }
    const size_t eq = line.find('=');
    if (section != "mysqld" || eq == std::string::npos) continue;
    std::string name = Lower(Trim(line.substr(0, eq)));
    for (char& c : name)
      if (c == '_') c = '-';
    if (name != key) continue;
    value = Trim(line.substr(eq + 1));
    if (value.size() >= 2 && (value[0] == '"' || value[0] == '\'') && value.back() == value[0])
      value = value.substr(1, value.size() - 2);
  }
  return value;
}

// Where MariaDB writes its error log: log-error, relative to the data folder,
// ".err" added to a name without extension; "<data folder>\<host>.err" without one.
std::string ErrorLogPath(const std::string& ini) {
  std::string datadir = MysqldValue(ini, "datadir");
  if (datadir.empty()) datadir = FolderOf(ini) + "\\data";
  std::string name = MysqldValue(ini, "log-error");
  if (name.empty()) name = "stand-in";
  const size_t slash = name.find_last_of("/\\");
  if (name.find('.', slash == std::string::npos ? 0 : slash) == std::string::npos) name += ".err";
  const bool absolute = (name.size() > 1 && name[1] == ':') || name[0] == '\\' || name[0] == '/';
  return absolute ? name : datadir + "\\" + name;
}

std::string Stamp() {
  SYSTEMTIME t;
  GetLocalTime(&t);
  return std::to_string(t.wYear) + "-" + TwoDigits(t.wMonth) + "-" + TwoDigits(t.wDay) + " " +
         TwoDigits(t.wHour) + ":" + TwoDigits(t.wMinute) + ":" + TwoDigits(t.wSecond);
}

// Appends MariaDB's lines to its error log, as the real server writes them.
void LogLines(const std::string& ini, const std::vector<std::string>& lines) {
  const std::string log = ErrorLogPath(ini);
  std::string text;
  ReadFileText(log, text);
  for (const auto& line : lines) text += Stamp() + " 0 [Note] " + line + "\r\n";
  MakeDirs(FolderOf(log));
  WriteFileText(log, text);
}

bool MysqldPort(const std::string& ini, int& port, std::string& why) {
  std::string text;
  if (ini.empty() || !ReadFileText(ini, text)) {
    why = "Could not open required defaults file: " + ini;
    return false;
  }
  const std::string value = MysqldValue(ini, "port");
  port = value.empty() ? 3306 : std::atoi(value.c_str());
  return true;
}

}  // namespace

int main() {
  LogInvocation();
  const auto args = Args();
  std::string ini;
  std::vector<std::string> words;
  bool version = false;
  for (size_t i = 1; i < args.size(); ++i) {
    if (args[i].rfind("--defaults-file=", 0) == 0) {
      ini = args[i].substr(16);
    } else if (args[i] == "--version" || args[i] == "-V") {
      version = true;
    } else {
      words.push_back(args[i]);
    }
  }
  if (version) {
    Out(ExePath() + "  Ver 5.7.44 for Win64 on x86_64 (MySQL Community Server (GPL))\r\n");
    return 0;
  }
  if (!words.empty() && (words[0] == "--install" || words[0] == "--install-manual")) {
    const std::string name = words.size() > 1 ? words[1] : "MySQL";
    std::string binary = "\"" + ExePath() + "\"";
    if (!ini.empty()) binary += " --defaults-file=\"" + ini + "\"";
    binary += " " + name;
    const std::string error = InstallService(name, binary);
    if (error == "1073") {
      Out("The service already exists!\r\n");
      return 1;
    }
    if (!error.empty()) {
      Out("Failed to install the service (Couldn't create service)\r\n");
      return 1;
    }
    Out("Service successfully installed.\r\n");
    return 0;
  }
  if (!words.empty() && words[0] == "--remove") {
    if (!RemoveService(words.size() > 1 ? words[1] : "MySQL").empty()) {
      Out("The service doesn't exist!\r\n");
      return 1;
    }
    Out("Service successfully removed.\r\n");
    return 0;
  }
  // The last word is the service name when the service manager starts us.
  // It writes its start line as it starts and its shutdown line when it is
  // stopped; a server that is killed writes none.
  ServiceHooks hooks;
  hooks.running = [&] {
    LogLines(ini, {"Starting MariaDB 10.11.6-MariaDB source revision as process " +
                       std::to_string(GetCurrentProcessId()),
                   "mysqld.exe: ready for connections."});
  };
  hooks.stopping = [&] { LogLines(ini, {"mysqld.exe: Shutdown complete"}); };
  if (words.size() == 1 &&
      RunAsService([&](int& port, std::string& why) { return MysqldPort(ini, port, why); }, false,
                   hooks))
    return 0;
  Err(ExePath() +
      "  Ver 5.7.44 for Win64 on x86_64\r\nUsage: mysqld.exe [OPTIONS]\r\n"
      "  --install [name] [--defaults-file=file]   install the service\r\n"
      "  --remove [name]                           remove the service\r\n");
  return 1;
}
