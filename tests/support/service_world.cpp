/*
 * Plays the Windows service commands for tests. Answer matches the text of a command line and
 * hands the service name to one handler, which reads or changes that name's entry in services_ and
 * returns console text with an exit code. Attach routes a FakePlatform's process requests through
 * it, so a later query sees what an earlier install, start, stop or delete did. Command prefixes
 * and default binary paths come from the records in rt_, which must be filled before commands
 * arrive.
 */
#include "support/service_world.h"

namespace qx::test {

namespace {

const char kMissing[] = "The specified service does not exist as an installed service.\r\n\r\n";
const char kDenied[] = "[SC] OpenService FAILED 5:\r\n\r\nAccess is denied.\r\n\r\n";

bool StartsWith(const std::string& s, const std::string& prefix) {
  return s.compare(0, prefix.size(), prefix) == 0;
}

ProcessResult Result(int exitCode, const std::string& out, const std::string& err = "") {
  ProcessResult r;
  r.out = out;
  r.err = err;
  r.exitCode = exitCode;
  return r;
}

}  // namespace

ServiceWorld::State ServiceWorld::StateOf(const std::string& name) const {
  // find instead of operator[] keeps this const and adds no entry for an unknown name. A service
  // that is not installed reports NotInstalled whatever its running flag says.
  auto it = services_.find(name);
  if (it == services_.end() || !it->second.installed) return NotInstalled;
  return it->second.running ? Running : Stopped;
}

void ServiceWorld::Set(const std::map<std::string, State>& states) {
  for (const auto& [name, state] : states) {
    // Only the two state flags are written: faults staged on the entry and its binaryPath stay,
    // and services absent from states keep what they had.
    SimService& s = services_[name];
    s.installed = state != NotInstalled;
    s.running = state == Running;
  }
}

void ServiceWorld::Reset() {
  services_.clear();
  starts = 0;
}

std::string ServiceWorld::OwnBinaryPath(const std::string& name) const {
  // Every name other than the MySQL record's gets the Apache command line.
  if (name == rt_->records().mysql.ServiceName)
    return "\"" + rt_->records().mysql.ServerExe + "\" --defaults-file=\"" +
           rt_->records().mysql.ConfigFile + "\" " + name;
  return "\"" + rt_->records().apache.Exe + "\" -k runservice";
}

std::optional<ProcessResult> ServiceWorld::Answer(const ProcessRequest& req) {
  const std::string& c = req.commandLine;
  std::optional<ProcessResult> r;
  const std::string apacheInstall = rt_->records().apache.Exe + " -k install -n ";
  const std::string mysqlInstall = rt_->records().mysql.ServerExe + " --install ";
  if (StartsWith(c, "sc query ")) {
    // The offset is the length of the matched prefix: "sc query apacheqx" cut at 9 leaves
    // "apacheqx". The branches below cut the same way, and the whole remainder counts as the name
    // except for the MySQL install.
    r = Query(c.substr(9));
  } else if (StartsWith(c, "sc qc ")) {
    r = QueryConfig(c.substr(6));
  } else if (StartsWith(c, "sc delete ")) {
    r = Delete(c.substr(10));
  } else if (StartsWith(c, "net start ")) {
    r = Start(c.substr(10));
  } else if (StartsWith(c, "net stop ")) {
    r = Stop(c.substr(9));
  } else if (StartsWith(c, apacheInstall)) {
    r = Install(c.substr(apacheInstall.size()), true);
  } else if (StartsWith(c, mysqlInstall)) {
    const std::string rest = c.substr(mysqlInstall.size());
    // The name ends at the first space, so "mysqlqx --x" gives "mysqlqx"; with no space find
    // returns npos and substr keeps the whole text.
    r = Install(rest.substr(0, rest.find(' ')), false);
  }
  // The handler has already run, so a caller that does not wait gets 259 although the service's
  // state has changed.
  if (r && !req.wait) r->exitCode = 259;
  return r;
}

void ServiceWorld::Attach(FakePlatform& platform) {
  // The handler captures this, so the world must stay alive for as long as the platform can call
  // it. Commands that Answer does not recognize get empty output and exit code 0, or 259 when not
  // waited for.
  platform.handler = [this](const ProcessRequest& req) {
    if (auto r = Answer(req)) return *r;
    return Result(req.wait ? 0 : 259, "");
  };
}

ProcessResult ServiceWorld::Query(const std::string& name) {
  SimService& s = services_[name];
  // Checked before installed, so an unreadable entry answers access denied even when the service
  // does not exist.
  if (s.unreadable) return Result(5, kDenied);
  if (!s.installed)
    return Result(
        1060,
        std::string("[SC] EnumQueryServicesStatus:OpenService FAILED 1060:\r\n\r\n") + kMissing);
  return Result(0, "\r\nSERVICE_NAME: " + name +
                       "\r\n        TYPE               : 10  WIN32_OWN_PROCESS  \r\n"
                       "        STATE              : " +
                       (s.running ? "4  RUNNING\r\n"
                                    "                                (STOPPABLE, NOT_PAUSABLE, "
                                    "ACCEPTS_SHUTDOWN)\r\n"
                                  : "1  STOPPED\r\n"
                                    "                                (NOT_STOPPABLE, "
                                    "NOT_PAUSABLE, IGNORES_SHUTDOWN)\r\n") +
                       "        WIN32_EXIT_CODE    : 0  (0x0)\r\n"
                       "        SERVICE_EXIT_CODE  : 0  (0x0)\r\n"
                       "        CHECKPOINT         : 0x0\r\n"
                       "        WAIT_HINT          : 0x0\r\n");
}

ProcessResult ServiceWorld::QueryConfig(const std::string& name) {
  SimService& s = services_[name];
  if (s.unreadable) return Result(5, kDenied);
  if (!s.installed)
    return Result(1060, std::string("[SC] OpenService FAILED 1060:\r\n\r\n") + kMissing);
  // An empty binaryPath falls back to the command line built from the current records; a staged
  // one is reported as it is.
  const std::string path = s.binaryPath.empty() ? OwnBinaryPath(name) : s.binaryPath;
  return Result(0, "[SC] QueryServiceConfig SUCCESS\r\n\r\nSERVICE_NAME: " + name +
                       "\r\n        TYPE               : 10  WIN32_OWN_PROCESS \r\n"
                       "        START_TYPE         : 2   AUTO_START\r\n"
                       "        ERROR_CONTROL      : 1   NORMAL\r\n"
                       "        BINARY_PATH_NAME   : " +
                       path +
                       "\r\n        LOAD_ORDER_GROUP   : \r\n"
                       "        TAG                : 0\r\n"
                       "        DISPLAY_NAME       : " +
                       name +
                       "\r\n        DEPENDENCIES       : Tcpip\r\n"
                       "                           : Afd\r\n"
                       "        SERVICE_START_NAME : LocalSystem\r\n");
}

ProcessResult ServiceWorld::Delete(const std::string& name) {
  SimService& s = services_[name];
  if (!s.installed)
    return Result(1060, std::string("[SC] OpenService FAILED 1060:\r\n\r\n") + kMissing);
  // With deleteLeavesMarked set the command reports success, yet the entry stays installed and
  // later queries still find it.
  if (!s.deleteLeavesMarked) {
    // Staged faults stay with the name, as they would on the machine.
    s.installed = s.running = false;
    s.binaryPath.clear();
  }
  return Result(0, "[SC] DeleteService SUCCESS\r\n");
}

ProcessResult ServiceWorld::Start(const std::string& name) {
  // Counted before the checks, so refused and failed attempts add to starts as well.
  ++starts;
  SimService& s = services_[name];
  if (!s.installed) return Result(2, "", "The service name is invalid.\r\n\r\n");
  if (s.running) return Result(2, "", "The requested service has already been started.\r\n\r\n");
  // The staged failure comes after the state checks, so it shows only for an installed, stopped
  // service, and leaves it stopped.
  if (s.startFails)
    return Result(2, "The " + name + " service is starting.\r\n",
                  "The " + name +
                      " service could not be started.\r\n\r\nA system error has occurred.\r\n\r\n"
                      "System error 1067 has occurred.\r\n\r\nThe process terminated "
                      "unexpectedly.\r\n\r\n");
  s.running = true;
  return Result(0, "The " + name + " service is starting.\r\nThe " + name +
                       " service was started successfully.\r\n\r\n");
}

ProcessResult ServiceWorld::Stop(const std::string& name) {
  SimService& s = services_[name];
  if (!s.installed) return Result(2, "", "The service name is invalid.\r\n\r\n");
  if (!s.running) return Result(2, "", "The " + name + " service is not started.\r\n\r\n");
  if (s.stopFails)
    return Result(2, "The " + name + " service is stopping.\r\n",
                  "The " + name + " service could not be stopped.\r\n\r\n");
  s.running = false;
  return Result(0, "The " + name + " service is stopping.\r\nThe " + name +
                       " service was stopped successfully.\r\n\r\n");
}

ProcessResult ServiceWorld::Install(const std::string& name, bool apache) {
  SimService& s = services_[name];
  // Staged output wins over the rest: the exit code is 0 with that text, but the entry is left as
  // it was, so the command can report success without the service becoming installed.
  if (!s.installOutput.empty()) return Result(0, s.installOutput);
  if (s.installed) {
    if (apache)
      return Result(1, "Installing the '" + name + "' service\r\n",
                    "(OS 1073)The specified service already exists.  : AH00369: Failed to "
                    "create the '" +
                        name + "' service\r\n");
    return Result(1, "The service already exists!\r\nThe current server installed: " +
                         (s.binaryPath.empty() ? OwnBinaryPath(name) : s.binaryPath) + "\r\n");
  }
  s.installed = true;
  s.running = false;
  // Drops a path staged under this name earlier, so QueryConfig reports OwnBinaryPath from here
  // on.
  s.binaryPath.clear();
  if (apache)
    return Result(0,
                  "Installing the '" + name + "' service\r\nThe '" + name +
                      "' service is successfully installed.\r\nTesting " +
                      rt_->records().apache.ConfigFile + "....\r\n",
                  "Errors reported here must be corrected before the service can be started.\r\n");
  return Result(0, "Service successfully installed.\r\n");
}

}  // namespace qx::test
