/*
 * Names the process listening on a loopback port by joining two views of /proc: the socket tables
 * give the listeners' inodes, and the descriptor links of each process show who holds one. Both
 * sides meet on the text "socket:[inode]", so the match is a plain string lookup. Nothing is kept
 * between calls.
 */
#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <set>

#include "platform/files.h"
#include "platform/port_owner.h"
#include "platform/tcp_port.h"

namespace qx {

namespace {

std::vector<long> ProcessIds() {
  std::vector<long> pids;
  DIR* d = ::opendir("/proc");
  if (!d) return pids;
  while (dirent* e = ::readdir(d)) {
    const char* n = e->d_name;
    if (*n == '\0' || std::string(n).find_first_not_of("0123456789") != std::string::npos) continue;
    pids.push_back(std::stol(n));
  }
  ::closedir(d);
  // readdir promises no order, and the caller relies on ascending pids.
  std::sort(pids.begin(), pids.end());
  return pids;
}

bool HoldsSocket(long pid, const std::set<std::string>& wanted) {
  const std::string dir = "/proc/" + std::to_string(pid) + "/fd";
  DIR* d = ::opendir(dir.c_str());
  if (!d) return false;  // gone, or not ours to look at
  bool found = false;
  while (dirent* e = ::readdir(d)) {
    if (e->d_name[0] == '.') continue;
    char buf[64];
    // readlink writes no terminator, so the string is built from the returned length.
    ssize_t n = ::readlink((dir + "/" + e->d_name).c_str(), buf, sizeof buf - 1);
    if (n <= 0) continue;
    if (wanted.count(std::string(buf, static_cast<size_t>(n)))) {
      found = true;
      break;
    }
  }
  ::closedir(d);
  return found;
}

}  // namespace

std::string DescribePortOwnerNative(int port) {
  if (!IsValidPort(port)) return {};
  std::set<std::string> wanted;
  for (bool v6 : {false, true}) {
    const std::string text = ReadOrEmpty(v6 ? "/proc/net/tcp6" : "/proc/net/tcp");
    for (uint64_t inode : ListeningInodes(text, port, v6))
      wanted.insert("socket:[" + std::to_string(inode) + "]");
  }
  if (wanted.empty()) return {};
  // The lowest pid first: of a server's forked workers sharing the socket, the
  // parent is the one to name.
  for (long pid : ProcessIds()) {
    if (!HoldsSocket(pid, wanted)) continue;
    std::string name = ReadOrEmpty("/proc/" + std::to_string(pid) + "/comm");
    while (!name.empty() && (name.back() == '\n' || name.back() == '\r')) name.pop_back();
    // The process may have exited since its descriptors were read; with no name left the answer
    // reads like "? (pid 812)".
    if (name.empty()) name = "?";
    return name + " (pid " + std::to_string(pid) + ")";
  }
  return {};
}

}  // namespace qx
