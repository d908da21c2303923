#pragma once
// Only one front end (the window or qxctl) may work on an installation at a
// time: both rewrite the same settings and configuration files. The lock is a
// file in the runner folder holding its owner's process id; a file whose
// owner has died is stale and taken over.
#include <optional>
#include <string>

#include "base/runtime.h"

namespace qx {

// The runner folder of the installation the program at programPath belongs to.
std::string RunnerLocationOf(const std::string& programPath);

// runnerLocation ends with the separator; the lock is runner/.qxlock.
std::string FrontEndLockPath(const std::string& runnerLocation);

class FrontEndLock {
 public:
  FrontEndLock() = default;
  ~FrontEndLock() { Release(); }
  FrontEndLock(const FrontEndLock&) = delete;
  FrontEndLock& operator=(const FrontEndLock&) = delete;

  // True when this process now holds the lock. Otherwise ownerPid() tells who
  // holds it (0 when the file names nobody readable).
  bool Acquire(const std::string& runnerLocation);
  // Removes the file, but only while it still names this process.
  void Release();

  bool held() const { return held_; }
  long ownerPid() const { return ownerPid_; }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  bool held_ = false;
  long ownerPid_ = 0;
};

// Takes the lock of the installation the running program belongs to. When it
// cannot, answers what to tell the user (which process holds it).
std::optional<std::string> TakeInstallationLock(Runtime& rt, FrontEndLock& lock);

// The pid recorded in a lock file's text; 0 when there is none.
long ParseLockOwner(const std::string& text);

}  // namespace qx
