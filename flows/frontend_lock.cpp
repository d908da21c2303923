#include "flows/frontend_lock.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <thread>

#include "base/format.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/process_alive.h"

namespace qx {

namespace {

// A holder writes its name right after it takes the lock; a reader that finds
// the lock taken but no living holder named (not written yet, or still the
// text of a holder that died) looks again for this long.
constexpr auto kNameWait = std::chrono::milliseconds(500);
constexpr auto kNameRetry = std::chrono::milliseconds(20);

const char* KindWord(FrontEndKind kind) {
  switch (kind) {
    case FrontEndKind::Window:
      return "window";
    case FrontEndKind::Qxctl:
      return "qxctl";
    case FrontEndKind::Unknown:
      break;
  }
  return "unknown";
}

// A word we do not know (a later program's kind) is no reason to doubt the pid.
FrontEndKind KindOfWord(const std::string& word) {
  if (word == "window") return FrontEndKind::Window;
  if (word == "qxctl") return FrontEndKind::Qxctl;
  return FrontEndKind::Unknown;
}

std::string LockRefusal(const Setup& rt, const FrontEndLock& lock) {
  if (lock.ownerPid() == 0) return "Cannot take the lock " + lock.path();
  return Format(Lang(rt, "message/otherFrontEnd",
                     "另一个控制面板（进程 %s）正在操作此安装，请等它结束后再试。"),
                {std::to_string(lock.ownerPid())});
}

}  // namespace

std::string FrontEndLockPath(const std::string& runnerLocation) {
  return runnerLocation + ".qxlock";
}

std::string FrontEndChannelName(const std::string& runnerLocation) {
  // FNV-1a: the name must be short (a socket path on POSIX) and the same in
  // every build; it identifies, it does not guard anything.
  uint64_t hash = 14695981039346656037ull;
  for (const unsigned char c : PathIdentity(runnerLocation)) {
    hash ^= c;
    hash *= 1099511628211ull;
  }
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
  return std::string("QuorixRunner-") + hex;
}

std::string LockFileText(long pid, FrontEndKind kind) {
  return std::to_string(pid) + " " + KindWord(kind) + "\n";
}

LockOwner ParseLockOwner(const std::string& text) {
  const char* const space = " \t\r\n";
  size_t i = text.find_first_not_of(space);
  if (i == std::string::npos) return {};
  long pid = 0;
  const size_t start = i;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    if (pid > 100000000) return {};
    pid = pid * 10 + (text[i] - '0');
  }
  if (i == start) return {};
  const size_t word = text.find_first_not_of(space, i);
  if (word == std::string::npos) return {pid, FrontEndKind::Unknown};  // an older holder
  if (word == i) return {};                                            // "12ab"
  const size_t wordEnd = std::min(text.find_first_of(space, word), text.size());
  if (text.find_first_not_of(space, wordEnd) != std::string::npos) return {};
  return {pid, KindOfWord(text.substr(word, wordEnd - word))};
}

bool FrontEndLock::Acquire(const std::string& runnerLocation, FrontEndKind kind) {
  Release();
  path_ = FrontEndLockPath(runnerLocation);
  owner_ = {};
  const auto deadline = std::chrono::steady_clock::now() + kNameWait;
  for (;;) {
    switch (file_.TryTake(path_)) {
      case FileLock::Take::Taken: {
        const long self = CurrentProcessId();
        owner_ = {self, kind};
        // Only what others are told depends on the text: the lock is ours
        // even should it not be written.
        file_.Rewrite(LockFileText(self, kind));
        return true;
      }
      case FileLock::Take::Failed:
        return false;
      case FileLock::Take::HeldByOther:
        break;
    }
    // The holder is alive (the system would have ended its lock), so a name
    // that is not, is not its own yet.
    owner_ = ParseLockOwner(ReadOrEmpty(path_));
    if (owner_.pid != 0 && ProcessAlive(owner_.pid)) return false;
    if (std::chrono::steady_clock::now() >= deadline) {
      owner_ = {};
      return false;
    }
    std::this_thread::sleep_for(kNameRetry);
  }
}

void FrontEndLock::Release() {
  if (!file_.held()) return;
  // A later reader finds the lock free anyway; the empty text keeps a stale
  // name from being read while the next holder writes its own.
  file_.Rewrite("");
  file_.Release();
}

std::optional<std::string> TakeInstallationLock(const Runtime& rt, FrontEndLock& lock,
                                                FrontEndKind kind) {
  if (lock.Acquire(RunnerLocationOf(rt.platform.ProgramPath()), kind)) return std::nullopt;
  return LockRefusal(rt, lock);
}

}  // namespace qx
