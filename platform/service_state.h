#pragma once
// A service's state straight from the operating system's service manager,
// with query rights only and no program started. The idle window and
// `qxctl watch` ask every few seconds; an "sc query" each time would be a
// process every time, for an answer the manager gives in microseconds.
#include <cstdint>
#include <optional>
#include <string>

namespace qx {

// The service manager's state numbers, as "sc query" prints them on its STATE
// line ("STATE : 4 RUNNING").
enum ServiceStateNumber : uint32_t {
  kServiceStopped = 1,
  kServiceStartPending = 2,
  kServiceStopPending = 3,
  kServiceRunning = 4,
  kServiceContinuePending = 5,
  kServicePausePending = 6,
  kServicePaused = 7,
};

struct ServiceManagerReading {
  // The manager could not be asked, or refused: its system code. Nothing
  // else in the reading means anything then.
  int error = 0;
  bool exists = false;  // false with no error: no service of that name
  uint32_t state = 0;   // a ServiceStateNumber when exists
};

// nullopt where the system has no service manager to ask (POSIX, where the
// stand-in world answers through its own sc).
std::optional<ServiceManagerReading> AskServiceManager(const std::string& serviceName);

}  // namespace qx
