#pragma once
// Only one front end (the window or qxctl) may work on an installation at a
// time: both rewrite the same settings and configuration files. The holder is
// whoever holds the operating system's lock on a file in the runner folder,
// which ends with its process however that ends; nothing is guessed from
// process ids, which the system hands out again. The file's text names the
// holder's process id and the kind of front end it is ("1234 window") for a
// later front end to tell the user, or to find the window to bring forward.
// Files written before the kind was recorded hold the pid alone.
#include <optional>
#include <string>

#include "base/runtime.h"
#include "config/program_folder.h"  // RunnerLocationOf: where the lock lives
#include "platform/file_lock.h"

namespace qx {

// Unknown: a lock file that names no kind (written by an older program) or
// one we do not know. A second window asks a running window to come forward
// instead of refusing, so it must know that the holder is one.
enum class FrontEndKind { Unknown, Window, Qxctl };

struct LockOwner {
  long pid = 0;  // 0 when the file names nobody readable
  FrontEndKind kind = FrontEndKind::Unknown;
};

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
  // owner() tells who holds it (pid 0 when the file cannot be opened at all,
  // or its holder never says who it is).
  bool Acquire(const std::string& runnerLocation, FrontEndKind kind);
  // Ends the lock. The file stays (removing it would let two later front ends
  // lock two different files), emptied of our name.
  void Release();

  bool held() const { return file_.held(); }
  long ownerPid() const { return owner_.pid; }
  const LockOwner& owner() const { return owner_; }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  FileLock file_;
  LockOwner owner_;
};

// Takes the lock of the installation the running program belongs to for a
// front end of this kind. When it cannot, answers what to tell the user
// (which process holds it); lock.owner() then says who that is.
std::optional<std::string> TakeInstallationLock(const Runtime& rt, FrontEndLock& lock,
                                                FrontEndKind kind);

// The text a holder writes, and what a lock file's text records.
std::string LockFileText(long pid, FrontEndKind kind);
LockOwner ParseLockOwner(const std::string& text);

}  // namespace qx
