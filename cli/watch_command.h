#pragma once
// qxctl watch: both services' states as they change, for a person at a
// terminal or a script that waits for one. It looks and changes nothing, so
// it takes no front-end lock: a window or another qxctl may work meanwhile.
#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>

#include "base/runtime.h"

namespace qx::cli {

// How often the states are read: a change shows within a second, and where
// the service manager is asked directly a reading costs next to nothing.
inline constexpr int kWatchIntervalMs = 1000;
// Each wait is cut into slices this long, so an interrupt ends it soon.
inline constexpr int kWatchSliceMs = 100;

// Writes the current state of both services, then one line per change (a
// query that fails or reads nothing changes nothing), until `seconds` have
// passed (none: for ever) or stopRequested() says so. Returns the exit code.
int WatchServices(Runtime& rt, std::FILE* out, std::optional<int64_t> seconds,
                  const std::function<bool()>& stopRequested);

// WatchServices until the time is up or the user interrupts (Ctrl+C, or a
// termination request): both end it with 0.
int RunWatch(Runtime& rt, std::optional<int64_t> seconds);

}  // namespace qx::cli
