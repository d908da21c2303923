// mysqld.exe of the Windows stand-in world: --version, --install, --remove,
// and the service itself (a listener on the port= of the [mysqld] section of
// its defaults file). As the real server registers itself, the service's
// command line is the program, --defaults-file="..." and the service name.
#include "winsim_win.h"

namespace {

using namespace winsim;

bool MysqldPort(const std::string& ini, int& port, std::string& why) {
  std::string text;
  if (ini.empty() || !ReadFileText(ini, text)) {
    why = "Could not open required defaults file: " + ini;
    return false;
  }
  std::string section;
  port = 3306;
  for (const auto& raw : Lines(text)) {
    const std::string line = Trim(raw);
    if (!line.empty() && line[0] == '[') {
      section = Lower(line.substr(1, line.find(']') - 1));
      continue;
    }
    const size_t eq = line.find('=');
    if (section == "mysqld" && eq != std::string::npos && Lower(Trim(line.substr(0, eq))) == "port")
      port = std::atoi(Trim(line.substr(eq + 1)).c_str());
  }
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
  if (words.size() == 1 &&
      RunAsService([&](int& port, std::string& why) { return MysqldPort(ini, port, why); }, false))
    return 0;
  Err(ExePath() +
      "  Ver 5.7.44 for Win64 on x86_64\r\nUsage: mysqld.exe [OPTIONS]\r\n"
      "  --install [name] [--defaults-file=file]   install the service\r\n"
      "  --remove [name]                           remove the service\r\n");
  return 1;
}
