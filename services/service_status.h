#pragma once
#include <atomic>
#include <string>
#include <vector>

#include "base/runtime.h"
#include "base/status_words.h"

namespace qx {

// The status word of sc query's output: running, stopped, failed (not
// installed), starting or stopping (a *_PENDING state), else unknown.
std::string StatusOfQueryOutput(const std::vector<std::string>& lines);

// The same words for what the service manager said when asked directly, so
// that the window reads a state alike from either source.
std::string StatusOfServiceState(const ServiceManagerReading& reading);

// One look at a service's state and nothing more: no wait on a pending state,
// no trace, no panel line, no record read or written: the window's background
// poll and qxctl watch run it, the poll on its worker while the GUI thread
// owns the records, so the caller gives the working folder (os.Location) it
// read before. The service manager is asked directly where the platform can
// (no process started); elsewhere it is one "sc query". The operations keep
// their commands: this is for watching only.
struct ServiceQuery {
  bool fromServiceManager = false;  // asked directly; no command ran
  int managerError = 0;             // the system's code when the manager refused
  std::string commandLine;          // the sc query, when one ran
  std::string status = kStatusUnknown;
  std::vector<std::string> lines;
  int exitCode = 0;
  bool timedOut = false;
  int startError = 0;  // the system's code when sc could not be started
};
// cut, when given and set from another thread, ends the sc query early (its
// result then says timed out).
ServiceQuery QueryServiceOnce(Platform& platform, const std::string& workDir,
                              const std::string& serviceName, int timeoutMs,
                              const std::atomic<bool>* cut = nullptr);

// "running", "stopped", "failed" (not installed) or "unknown"; writes the
// matching record's Status. A name that is neither server's throws
// UnknownServiceError before anything runs (so does checkSevicePath).
std::string GetServiceStatus(Runtime& rt, const std::string& serviceName);
// False only when a registered path line was found that does not contain this
// installation's server executable.
bool checkSevicePath(Runtime& rt, const std::string& serviceName);

// What "sc qc" says a service is registered to run: its first
// BINARY_PATH_NAME line, read as checkSevicePath reads it.
struct ServiceRegistration {
  bool found = false;   // sc printed a path line
  std::string program;  // what follows the line's label, as registered
  bool ours = false;    // the line names this installation's server program
};
// `exe` is the server program of this installation (apache.Exe, mysql.ServerExe).
// A substring test, so quotes and arguments around the path do not matter.
ServiceRegistration ReadRegistration(const std::vector<std::string>& qcLines,
                                     const std::string& exe);

}  // namespace qx
