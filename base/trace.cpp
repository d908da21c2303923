#include "base/trace.h"

namespace qx {

void TraceWrite(Runtime& rt, const std::string& name, const std::string& value, bool newLine) {
  if (rt.DebugMode <= 0) return;
  if (!rt.consoleOpen) {
    rt.consoleOpen = true;
    rt.platform.ConsoleWrite("=== Debug Console [Mode: " + std::to_string(rt.DebugMode) +
                             "] ===\r\n");
  }
  std::string entry = value == kNoValue ? name : name + ": " + value;
  if (newLine) entry = "\r\n" + entry;
  rt.platform.ConsoleWrite(entry);
}

}  // namespace qx
