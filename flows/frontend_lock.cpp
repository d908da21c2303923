#include "flows/frontend_lock.h"

#include <chrono>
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

}  // namespace

std::string FrontEndLockPath(const std::string& runnerLocation) {
  return runnerLocation + ".qxlock";
}

long ParseLockOwner(const std::string& text) {
  size_t i = text.find_first_not_of(" \t\r\n");
  if (i == std::string::npos) return 0;
  long pid = 0;
  const size_t start = i;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    if (pid > 100000000) return 0;
    pid = pid * 10 + (text[i] - '0');
  }
  if (i == start) return 0;
  if (text.find_first_not_of(" \t\r\n", i) != std::string::npos) return 0;
  return pid;
}

bool FrontEndLock::Acquire(const std::string& runnerLocation) {
  Release();
  path_ = FrontEndLockPath(runnerLocation);
  ownerPid_ = 0;
  const long self = CurrentProcessId();
  const std::string content = std::to_string(self) + "\n";
  // Two rounds: the second follows the removal of a stale file. When another
  // front end wins that race, its file stands and we report it.
  for (int round = 0; round < 2; ++round) {
    if (CreateFileExclusive(path_, content)) {
      held_ = true;
      ownerPid_ = self;
      return true;
    }
    if (!FileExists(path_)) return false;  // not creatable at all (no folder, no rights)
    ownerPid_ = ParseLockOwner(ReadOrEmpty(path_));
    const bool stale = ownerPid_ == 0 ? OldEnough(path_) : !ProcessAlive(ownerPid_);
    if (!stale || round == 1) return false;
    RemoveFile(path_);
  }
  return false;
}

void FrontEndLock::Release() {
  if (!held_) return;
  held_ = false;
  if (ParseLockOwner(ReadOrEmpty(path_)) == CurrentProcessId()) RemoveFile(path_);
}

std::string RunnerLocationOf(const std::string& programPath) {
  const size_t cut = programPath.find_last_of("/\\");
  const std::string folder = cut == std::string::npos ? "." : programPath.substr(0, cut);
  return folder + Sep() + "runner" + "/";
}

std::optional<std::string> TakeInstallationLock(Runtime& rt, FrontEndLock& lock) {
  if (lock.Acquire(RunnerLocationOf(rt.platform.ProgramPath()))) return std::nullopt;
  if (lock.ownerPid() == 0) return "Cannot take the lock " + lock.path();
  return Format(Lang(rt, "message/otherFrontEnd",
                     "另一个控制面板（进程 %s）正在操作此安装，请等它结束后再试。"),
                {std::to_string(lock.ownerPid())});
}

}  // namespace qx
