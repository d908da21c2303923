#pragma once
#include <cstdint>

namespace qx {

inline constexpr int32_t kMinPort = 1;
inline constexpr int32_t kMaxPort = 65535;

// What TCP allows; no configuration file ever receives anything else.
inline bool IsValidPort(int64_t port) {
  return port >= kMinPort && port <= kMaxPort;
}

}  // namespace qx
