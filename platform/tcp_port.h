#pragma once
// The ports TCP allows. It lives at the bottom so that the platform's own
// probes and every layer above share one definition.
#include <cstdint>

namespace qx {

inline constexpr int32_t kMinPort = 1;
inline constexpr int32_t kMaxPort = 65535;

// No configuration file ever receives anything else, and no probe is made for it.
inline bool IsValidPort(int64_t port) {
  return port >= kMinPort && port <= kMaxPort;
}

}  // namespace qx
