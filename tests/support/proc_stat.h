#pragma once
// What /proc tells of another process. Its files vanish with the process, and
// a read that starts before and ends after fails with ESRCH; libstdc++'s
// stream buffer throws on that, so the text is read with plain read(2).
#include <fcntl.h>
#include <unistd.h>

#include <optional>
#include <sstream>
#include <string>

namespace qx::test {

struct ProcInfo {
  char state = 0;
  int ppid = 0, pgrp = 0, session = 0;
};

// The process's stat line; nullopt once it is gone.
inline std::optional<ProcInfo> ReadProc(int pid) {
  const std::string path = "/proc/" + std::to_string(pid) + "/stat";
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  char buf[4096];
  std::string text;
  for (ssize_t n; text.size() < 16384 && (n = ::read(fd, buf, sizeof buf)) != 0;) {
    if (n < 0) {
      ::close(fd);
      return std::nullopt;
    }
    text.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  const size_t paren = text.rfind(')');  // the name may hold anything, ")" too
  if (paren == std::string::npos) return std::nullopt;
  std::istringstream rest(text.substr(paren + 1));
  ProcInfo info;
  if (!(rest >> info.state >> info.ppid >> info.pgrp >> info.session)) return std::nullopt;
  return info;
}

// True when the process is gone or only a zombie waiting for its reaper.
inline bool ProcEnded(int pid) {
  const auto info = ReadProc(pid);
  return !info || info->state == 'Z';
}

}  // namespace qx::test
