#pragma once
// Only one front end (the window or qxctl) may work on an installation at a
// time: both rewrite the same settings and configuration files. The lock is a
// file in the runner folder holding its owner's process id and the kind of
// front end it is ("1234 window"); a file whose owner has died is stale and
// taken over. Files written before the kind was recorded hold the pid alone.
#include <optional>
#include <string>

#include "base/runtime.h"

namespace qx {

// Unknown: a lock file that names no kind (written by an older program) or
// one we do not know. A second window asks a running window to come forward
// instead of refusing, so it must know that the holder is one.
enum class FrontEndKind { Unknown, Window, Qxctl };

struct LockOwner {
  long pid = 0;  // 0 when the file names nobody readable
  FrontEndKind kind = FrontEndKind::Unknown;
};

// The runner folder of the installation the program at programPath belongs to.
std::string RunnerLocationOf(const std::string& programPath);

// runnerLocation ends with the separator; the lock is runner/.qxlock.
std::string FrontEndLockPath(const std::string& runnerLocation);

// The name under which the window holding the lock listens for a second
// start: one per installation folder, the same for every spelling of it.
std::string FrontEndChannelName(const std::string& runnerLocation);

class FrontEndLock {
 public:
  FrontEndLock() = default;
  ~FrontEndLock() { Release(); }
  FrontEndLock(const FrontEndLock&) = delete;
  FrontEndLock& operator=(const FrontEndLock&) = delete;

  // True when this process now holds the lock, recorded as kind. Otherwise
  // owner() tells who holds it.
  bool Acquire(const std::string& runnerLocation, FrontEndKind kind);
  // Removes the file, but only while it still names this process.
  void Release();

  bool held() const { return held_; }
  long ownerPid() const { return owner_.pid; }
  const LockOwner& owner() const { return owner_; }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  bool held_ = false;
  LockOwner owner_;
};

// Takes the lock of the installation the running program belongs to for a
// front end of this kind. When it cannot, answers what to tell the user
// (which process holds it); lock.owner() then says who that is.
std::optional<std::string> TakeInstallationLock(Runtime& rt, FrontEndLock& lock, FrontEndKind kind);

// The text a holder writes, and what a lock file's text records.
std::string LockFileText(long pid, FrontEndKind kind);
LockOwner ParseLockOwner(const std::string& text);

}  // namespace qx
