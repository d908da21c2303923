#include "flows/frontend_lock.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "base/format.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/process_alive.h"

namespace qx {

namespace {

// A holder writes its pid right after creating the file; a file that still
// names nobody after this long was left by a process that died in between.
constexpr auto kUnnamedGrace = std::chrono::seconds(10);

bool OldEnough(const std::string& path) {
  std::error_code ec;
  const auto mtime = std::filesystem::last_write_time(path, ec);
  if (ec) return false;
  return std::filesystem::file_time_type::clock::now() - mtime > kUnnamedGrace;
}

std::string ReadOrEmpty(const std::string& path) {
  try {
    return ReadFileBytes(path);
  } catch (const FileError&) {
    return {};
  }
}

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

std::string LockRefusal(Runtime& rt, const FrontEndLock& lock) {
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
  const long self = CurrentProcessId();
  const std::string content = LockFileText(self, kind);
  // Two rounds: the second follows the removal of a stale file. When another
  // front end wins that race, its file stands and we report it.
  for (int round = 0; round < 2; ++round) {
    if (CreateFileExclusive(path_, content)) {
      held_ = true;
      owner_ = {self, kind};
      return true;
    }
    if (!FileExists(path_)) return false;  // not creatable at all (no folder, no rights)
    owner_ = ParseLockOwner(ReadOrEmpty(path_));
    const bool stale = owner_.pid == 0 ? OldEnough(path_) : !ProcessAlive(owner_.pid);
    if (!stale || round == 1) return false;
    RemoveFile(path_);
  }
  return false;
}

void FrontEndLock::Release() {
  if (!held_) return;
  held_ = false;
  if (ParseLockOwner(ReadOrEmpty(path_)).pid == CurrentProcessId()) RemoveFile(path_);
}

std::string RunnerLocationOf(const std::string& programPath) {
  const size_t cut = programPath.find_last_of("/\\");
  const std::string folder = cut == std::string::npos ? "." : programPath.substr(0, cut);
  return folder + Sep() + "runner" + "/";
}

std::optional<std::string> TakeInstallationLock(Runtime& rt, FrontEndLock& lock,
                                                FrontEndKind kind) {
  if (lock.Acquire(RunnerLocationOf(rt.platform.ProgramPath()), kind)) return std::nullopt;
  return LockRefusal(rt, lock);
}

}  // namespace qx
