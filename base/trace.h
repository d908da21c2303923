#pragma once
// The debug trace: written to the console only when DebugMode > 0.
#include <string>

#include "base/runtime.h"

namespace qx {

inline const std::string kNoValue = "`";  // the no-value marker

void TraceWrite(const Setup& rt, const std::string& name, const std::string& value, bool newLine);
inline void TraceLog(const Setup& rt, const std::string& name, const std::string& value) {
  TraceWrite(rt, name, value, true);
}
inline std::string BoolText(bool b, const std::string& t, const std::string& f) {
  return b ? t : f;
}

}  // namespace qx
