#pragma once
// The one scripted Windows service manager of the tests and benchmarks:
// "sc query", "sc qc", "sc delete", "net start", "net stop" and the two
// servers' install switches answer from a small state table, in the shapes
// the real tools print, with the faults a test stages. Paths and service
// names come from the records of a laid-out runtime, read at each command.
#include <map>
#include <optional>
#include <string>

#include "base/runtime.h"
#include "fakes/fake_platform.h"

namespace qx::test {

struct SimService {
  bool installed = false;
  bool running = false;
  std::string binaryPath{};         // empty: this installation's own registration
  bool startFails = false;          // "net start" leaves it stopped
  bool stopFails = false;           // "net stop" leaves it running
  bool deleteLeavesMarked = false;  // "sc delete" leaves it listed
  bool unreadable = false;          // "sc query" and "sc qc" are refused
  std::string installOutput{};      // empty: the server's own success text
};

class ServiceWorld {
 public:
  enum State { NotInstalled, Stopped, Running };

  explicit ServiceWorld(const Runtime& records) : rt_(&records) {}

  SimService& operator[](const std::string& name) { return services_[name]; }
  State StateOf(const std::string& name) const;
  // Sets the named services' states, leaving their staged faults alone.
  void Set(const std::map<std::string, State>& states);
  // Forgets every service and count.
  void Reset();

  // The answer of the service manager, or nothing when the command is not one of its own.
  std::optional<ProcessResult> Answer(const ProcessRequest& req);
  // Makes the platform answer from this world alone (other commands: no output).
  void Attach(FakePlatform& platform);

  // The registration the install switches make for the named service.
  std::string OwnBinaryPath(const std::string& name) const;

  int starts = 0;  // every "net start", refused ones included

 private:
  ProcessResult Query(const std::string& name);
  ProcessResult QueryConfig(const std::string& name);
  ProcessResult Delete(const std::string& name);
  ProcessResult Start(const std::string& name);
  ProcessResult Stop(const std::string& name);
  ProcessResult Install(const std::string& name, bool apache);

  const Runtime* rt_;
  std::map<std::string, SimService> services_;
};

// A platform that also knows who holds a busy port.
class OwnerAwarePlatform : public FakePlatform {
 public:
  std::string DescribePortOwner(int port) override {
    auto it = owners.find(port);
    return it == owners.end() ? std::string() : it->second;
  }
  std::map<int, std::string> owners;
};

}  // namespace qx::test
