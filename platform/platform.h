#pragma once
// The operating system as the core sees it. The real implementation is
// RealPlatform (real_platform.h); tests substitute a fake with scripted
// outputs and a virtual clock.
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/loopback_exchange.h"
#include "platform/service_state.h"

namespace qx {

struct ProcessRequest {
  std::string commandLine;  // Windows command-line rules on every platform
  std::string workDir;      // empty: inherit
  bool wait = false;        // wait for the child's exit after draining output
  bool hideWindow = true;
  std::optional<std::string> stdinText;  // written, then stdin is closed
  // Standard input read from this file instead (an import far larger than
  // memory should hold); stdinText is then unused. A file that cannot be
  // opened is a start error.
  std::string stdinFile;
  // One bound on the output and the exit together; 0: none. When it passes,
  // the child and everything it started (its process group, its job object)
  // is ended and the output read so far is returned as timed out.
  int timeoutMs = 0;
  // Start and let go, for a program the user is meant to see and keep (a
  // folder window, a console): its standard streams are the null device, so
  // nothing of ours keeps it or waits on it; the call returns once it has
  // started, and it is never ended by us. Only a start failure is reported;
  // wait, stdinText and timeoutMs do not apply.
  bool detached = false;
  // The most of each stream kept (platform/output_cap.h: its beginning and
  // its end); 0: all of it.
  size_t outputCap = 0;
};

// The exit code of a run ended at its bound (ERROR_TIMEOUT), on every platform.
inline constexpr int kTimedOutExitCode = 1460;

struct ProcessResult {
  std::string out;        // raw bytes of standard output
  std::string err;        // raw bytes of standard error
  int exitCode = 259;     // 259 (STILL_ACTIVE) when not waited for
  bool timedOut = false;  // ended at the bound; exitCode is then kTimedOutExitCode
  // Bytes left out of the middle of out and err by ProcessRequest::outputCap.
  uint64_t outLeftOut = 0;
  uint64_t errLeftOut = 0;
};

// Raised when a child cannot be started at all; code is the system error.
class ProcessStartError : public std::runtime_error {
 public:
  ProcessStartError(const std::string& what, int code) : std::runtime_error(what), code_(code) {}
  int code() const { return code_; }

 private:
  int code_;
};

struct LocalDateTime {
  int year = 1899, month = 12, day = 30, hour = 0, minute = 0, second = 0, millisecond = 0;
};

// What a loopback probe found. kNoSocket: no socket could be created, so
// nothing was asked and the port is taken as free.
enum class PortProbe { kFree, kBusy, kNoSocket };

class Platform {
 public:
  virtual ~Platform() = default;
  virtual ProcessResult RunProcess(const ProcessRequest& req) = 0;
  // kBusy when a TCP connect to 127.0.0.1:port succeeds (something listens).
  virtual PortProbe ProbeLoopbackPort(int port) = 0;
  // Asks a server on 127.0.0.1:port and reads the first bytes it answers
  // (loopback_exchange.h); timeoutMs bounds the whole exchange.
  virtual LoopbackReply ExchangeOnLoopback(int port, const std::string& request, size_t wantBytes,
                                           int timeoutMs) = 0;
  virtual void SleepMs(int ms) = 0;
  virtual LocalDateTime LocalNow() = 0;
  virtual uint64_t TickCountMs() = 0;
  virtual void RandomBytes(uint8_t* buf, size_t len) = 0;  // cryptographic source
  virtual void ConsoleWrite(const std::string& utf8) = 0;  // opens the console on first use
  virtual std::string ProgramPath() = 0;                   // full path of the running executable
  // Whether this process may change services (Windows: an elevated token).
  virtual bool ProcessElevated() = 0;
  // Who listens on a loopback TCP port (IPv4 or IPv6): "name (pid N)", or
  // empty when that cannot be told.
  virtual std::string DescribePortOwner(int port) {
    (void)port;
    return {};
  }
  // A service's state from the service manager itself, without a process;
  // nullopt where there is none to ask (the caller runs "sc query" instead).
  virtual std::optional<ServiceManagerReading> ReadServiceState(const std::string& serviceName) {
    (void)serviceName;
    return std::nullopt;
  }
};

}  // namespace qx
