#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/local_channel.h"

namespace qx {

namespace {

bool Fail(std::string* why, const std::string& text) {
  if (why) *why = text;
  return false;
}

// A real folder (not a link to one), ours, and closed to everyone else.
bool PrivateFolder(const std::string& path, std::string* why) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return Fail(why, path + ": " + std::strerror(errno));
  if (!S_ISDIR(st.st_mode)) return Fail(why, path + " is not a folder");
  if (st.st_uid != ::geteuid()) return Fail(why, path + " belongs to another user");
  if ((st.st_mode & 077) != 0) return Fail(why, path + " is open to other users");
  return true;
}

std::string TempFolder() {
  const char* tmp = std::getenv("TMPDIR");
  std::string dir = tmp && *tmp ? tmp : "/tmp";
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  return dir;
}

bool PeerCredentials(intptr_t descriptor, ucred* cred) {
  socklen_t len = sizeof *cred;
  return descriptor >= 0 &&
         ::getsockopt(static_cast<int>(descriptor), SOL_SOCKET, SO_PEERCRED, cred, &len) == 0 &&
         len == sizeof *cred;
}

}  // namespace

std::string UserChannelName(const std::string& name, std::string* why) {
  const char* runtimeDir = std::getenv("XDG_RUNTIME_DIR");
  if (runtimeDir && *runtimeDir && PrivateFolder(runtimeDir, nullptr))
    return std::string(runtimeDir) + "/" + name;

  const std::string folder = TempFolder() + "/quorix-" + std::to_string(::geteuid());
  // A folder someone else made first under our name fails the check below: in
  // a sticky temporary folder they can make it, but we never use it.
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    Fail(why, folder + ": " + std::strerror(errno));
    return {};
  }
  if (!PrivateFolder(folder, why)) return {};
  return folder + "/" + name;
}

long ChannelServerProcessId(intptr_t descriptor) {
  ucred cred{};
  return PeerCredentials(descriptor, &cred) ? static_cast<long>(cred.pid) : 0;
}

bool ChannelClientIsThisUser(intptr_t descriptor) {
  ucred cred{};
  return PeerCredentials(descriptor, &cred) && cred.uid == ::geteuid();
}

}  // namespace qx
