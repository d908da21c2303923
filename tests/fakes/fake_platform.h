#pragma once
// A scripted platform: command outputs by handler or by exact command line, a
// virtual clock (sleeps cost nothing), a set of busy loopback ports.
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace qx::test {

class FakePlatform : public Platform {
 public:
  using Handler = std::function<ProcessResult(const ProcessRequest&)>;

  ProcessResult RunProcess(const ProcessRequest& req) override;
  PortProbe ProbeLoopbackPort(int port) override {
    if (socketFails) return PortProbe::kNoSocket;
    return busyPorts.count(port) > 0 ? PortProbe::kBusy : PortProbe::kFree;
  }
  // A port without a handler or a scripted reply answers as a serving server
  // would: a status line when asked something, a database greeting when not.
  // A silent reply costs the whole timeout on the virtual clock.
  LoopbackReply ExchangeOnLoopback(int port, const std::string& request, size_t wantBytes,
                                   int timeoutMs) override;
  void SleepMs(int ms) override {
    sleeps.push_back(ms);
    ticks += static_cast<uint64_t>(ms);
  }
  LocalDateTime LocalNow() override { return now; }
  uint64_t TickCountMs() override { return ticks; }
  void RandomBytes(uint8_t* buf, size_t len) override;
  void ConsoleWrite(const std::string& utf8) override { console += utf8; }
  std::string ProgramPath() override { return programPath; }
  bool ProcessElevated() override { return elevated; }
  // Without serviceManager: none to ask (as on POSIX), so sc answers.
  std::optional<ServiceManagerReading> ReadServiceState(const std::string& serviceName) override;

  // Exact command line -> queued results (the last one repeats).
  void Script(const std::string& commandLine, ProcessResult result);
  void ScriptOut(const std::string& commandLine, const std::string& out, int exitCode = 0) {
    ProcessResult r;
    r.out = out;
    r.exitCode = exitCode;
    Script(commandLine, r);
  }

  Handler handler;  // consulted first when set
  std::map<std::string, std::deque<ProcessResult>> scripted;
  // Every request, detached ones too, in order. A test that reads it while
  // the window's worker may run commands reads it through CommandLines().
  std::vector<ProcessRequest> commands;
  std::set<int> busyPorts;
  // Consulted first when set; then loopbackReplies by port.
  std::function<LoopbackReply(int port, const std::string& request)> exchangeHandler;
  std::map<int, LoopbackReply> loopbackReplies;
  std::vector<int> exchangedPorts;        // every port asked, in order
  bool socketFails = false;               // every probe finds no socket to probe with
  std::set<std::string> failingPrograms;  // command lines that fail to start
  std::vector<int> sleeps;
  uint64_t ticks = 1000;
  LocalDateTime now{2026, 12, 15, 12, 0, 0, 0};
  std::string console;
  std::string programPath = "/qxtest/QuorixRunner";
  bool elevated = true;
  // A service manager that answers directly, as Windows' does: readings by
  // service name, queued (the last one repeats); a name with none is not
  // registered. Every name asked is recorded in managerAsks.
  bool serviceManager = false;
  std::map<std::string, std::deque<ServiceManagerReading>> managerReadings;
  std::vector<std::string> managerAsks;
  uint8_t nextRandom = 0;

  std::vector<std::string> CommandLines() const;

 private:
  // Guards the record of commands only: a GUI test reads it while the
  // window's worker runs commands. Copying a platform makes a fresh lock.
  struct RecordLock {
    RecordLock() = default;
    RecordLock(const RecordLock&) {}
    RecordLock& operator=(const RecordLock&) { return *this; }
    mutable std::mutex mutex;
  };
  RecordLock record_;
};

}  // namespace qx::test
