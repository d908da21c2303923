#pragma once
// The words a service status query gives, and the rule the window and qxctl
// read them by.
#include "base/runtime.h"

namespace qx {

inline constexpr const char* kStatusRunning = "running";
inline constexpr const char* kStatusStopped = "stopped";
inline constexpr const char* kStatusNotInstalled = "failed";  // sc's 1060: no such service
inline constexpr const char* kStatusUnknown = "unknown";
// A start or stop under way; only a single query without waiting reports these.
inline constexpr const char* kStatusStarting = "starting";
inline constexpr const char* kStatusStopping = "stopping";

// The word shown to a person for a status, in the current language.
std::string StatusWordText(const Setup& rt, const std::string& status);
std::string StatusWordText(const LanguageCatalogue* catalogue, const std::string& status);

// The stack counts as running only when both servers run.
inline bool BothServicesRunning(const Runtime& rt) {
  return rt.records().apache.Status == kStatusRunning &&
         rt.records().mysql.Status == kStatusRunning;
}

}  // namespace qx
