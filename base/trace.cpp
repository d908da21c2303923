#include "base/trace.h"

namespace qx {

void TraceWrite(const Setup& rt, const std::string& name, const std::string& value, bool newLine) {
  if (rt.DebugMode <= 0) return;
  if (!rt.consoleOpen.exchange(true)) {
    rt.platform.ConsoleWrite("=== Debug Console [Mode: " + std::to_string(rt.DebugMode) +
                             "] ===\r\n");
  }
  std::string entry = value == kNoValue ? name : name + ": " + value;
  if (newLine) entry = "\r\n" + entry;
  rt.platform.ConsoleWrite(entry);
}

}  // namespace qx
