#pragma once
// A database server run directly, not as a service (a repair step runs the
// stack's server program on the data folder with the step's switches): it is
// started with no console and no pipes of ours, asked to end the way its
// service manager asks it (POSIX: SIGTERM; Windows: the server's own
// shutdown event "MySQLShutdown<pid>"), and ended hard only past a bound.
#include <memory>
#include <string>
#include <vector>

namespace qx {

class ServerProcess {
 public:
  virtual ~ServerProcess() = default;
  // True while the process has not ended.
  virtual bool Running() = 0;
  // Its exit code once ended; -1 while it runs.
  virtual int ExitCode() = 0;
  // Asks for the server's own orderly shutdown; returns at once.
  virtual void AskToEnd() = 0;
  // Ends it and everything it started, now.
  virtual void EndHard() = 0;
  virtual long Id() const = 0;
};

// Starts the command line (Windows rules) in workDir; its output goes to the
// null device (the server writes its error log). Throws std::runtime_error
// when it cannot start.
std::unique_ptr<ServerProcess> StartServerProcess(const std::string& commandLine,
                                                  const std::string& workDir);

// How a server run by a repair step is reached with its networking off: a
// Unix socket in the stack's mysql folder (POSIX) or a named pipe (Windows).
struct LocalEndpoint {
  std::string socket;                       // the socket path or the pipe's name
  std::vector<std::string> serverSwitches;  // networking off, listening there only
  std::vector<std::string> clientSwitches;  // for the stack's client and dump tool
};
LocalEndpoint LocalOnlyEndpoint(const std::string& mysqlFolder);

}  // namespace qx
