// httpd.exe of the Windows stand-in world: the switches the control panel
// uses, with Apache's messages, and the service itself (a listener on the
// "Listen" port of conf\httpd.conf).
#include "winsim_win.h"

namespace {

using namespace winsim;

std::string DefaultConf() {
  // Goes two folders up from the program: C:\a\bin\httpd.exe gives C:\a\bin, then C:\a, so the
  // file is C:\a\conf\httpd.conf. A -f switch replaces this default.
  return FolderOf(FolderOf(ExePath())) + "\\conf\\httpd.conf";
}

// The first line that starts with "Listen" and yields a positive number wins. `why` is filled only
// on failure and ends up in the service's log.
bool ListenPort(const std::string& conf, int& port, std::string& why) {
  std::string text;
  if (!ReadFileText(conf, text)) {
    why = "Could not open configuration file " + conf + ": No such file or directory";
    return false;
  }
  for (const auto& raw : Lines(text)) {
    const std::string line = Trim(raw);
    if (line.rfind("Listen", 0) != 0) continue;
    std::string value = Trim(line.substr(6));
    const size_t colon = value.rfind(':');
    if (colon != std::string::npos) value = value.substr(colon + 1);
    port = std::atoi(value.c_str());
    // atoi gives 0 for text that does not start with a number, so "ListenBacklog 511" (value
    // "Backlog 511") is passed over and the search goes on.
    if (port > 0) return true;
  }
  why = "no Listen line in " + conf;
  return false;
}

}  // namespace

int main() {
  LogInvocation();
  const auto args = Args();
  std::string action, name = "Apache2.4", conf = DefaultConf();
  bool version = false, test = false;
  for (size_t i = 1; i < args.size(); ++i) {
    // A switch with a value needs a following argument; a trailing "-k" matches no branch and is
    // ignored, like unknown switches.
    if ((args[i] == "-k" || args[i] == "-n" || args[i] == "-f") && i + 1 < args.size()) {
      (args[i] == "-k" ? action : args[i] == "-n" ? name : conf) = args[i + 1];
      ++i;
    } else if (args[i] == "-v" || args[i] == "-V") {
      version = true;
    } else if (args[i] == "-t") {
      test = true;
    }
  }
  if (version) {
    Out("Server version: Apache/2.4.58 (Win64)\r\nServer built:   Oct 16 2023 10:53:44\r\n");
    return 0;
  }
  // The test passes as soon as the file can be read; its content is not parsed.
  if (test) {
    std::string text;
    if (!ReadFileText(conf, text)) {
      Err("httpd.exe: Could not open configuration file " + conf +
          ": No such file or directory\r\n");
      return 1;
    }
    Err("Syntax OK\r\n");
    return 0;
  }
  if (action == "install") {
    Out("Installing the '" + name + "' service\r\n");
    // The path is quoted so that a folder with blanks stays one argument. "-k runservice" leads
    // the started service to the branch below.
    const std::string error = InstallService(name, "\"" + ExePath() + "\" -k runservice");
    // Errors come back as decimal text of the Windows code; 1073 means the service name is already
    // taken.
    if (error == "1073") {
      Err("(OS 1073)The specified service already exists.  : AH00369: Failed to create the '" +
          name + "' service\r\n");
      return 1;
    }
    if (!error.empty()) {
      Err("(OS " + error +
          ")Access is denied.  : AH00369: Failed to open the Windows service "
          "manager, perhaps you forgot to log in as Adminstrator?\r\n");
      return 1;
    }
    Out("The '" + name + "' service is successfully installed.\r\nTesting " + conf + "....\r\n");
    Err("Errors reported here must be corrected before the service can be started.\r\n");
    return 0;
  }
  if (action == "uninstall") {
    Out("Removing the '" + name + "' service\r\n");
    const std::string error = RemoveService(name);
    if (!error.empty()) {
      Err("(OS " + error +
          ")The specified service does not exist as an installed service.  : "
          "AH00373: Failed to open the '" +
          name + "' service\r\n");
      return 1;
    }
    Out("The '" + name + "' service has been removed successfully.\r\n");
    return 0;
  }
  if (action == "runservice") {
    // Blocks until the service is stopped. It returns false when the service manager did not start
    // this process, for instance from a console. The last argument selects HTTP replies.
    const bool ran = RunAsService(
        [&](int& port, std::string& why) { return ListenPort(conf, port, why); }, true);
    if (ran) return 0;
    Err("httpd.exe: -k runservice is only valid when started by the service manager\r\n");
    return 1;
  }
  Err("Usage: httpd.exe [-D name] [-d directory] [-f file] [-n service_name]\r\n"
      "                 [-k install|config|uninstall|runservice] [-v] [-t]\r\n");
  return 1;
}
