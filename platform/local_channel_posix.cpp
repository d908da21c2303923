#include <fcntl.h>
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

// A descriptor closed when it goes.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// Opens the folder `name` (relative to dirFd, or a full path with AT_FDCWD)
// without following a link. Everything is then checked through the
// descriptor: a name checked and then used could be swapped in between.
int OpenFolder(int dirFd, const std::string& name) {
  return ::openat(dirFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// A real folder (not a link to one), ours, and closed to everyone else.
bool PrivateFolder(int fd, const std::string& path, std::string* why) {
  if (fd < 0) {
    return Fail(why, path + ": " +
                         (errno == ELOOP || errno == ENOTDIR ? std::string("is not a folder")
                                                             : std::string(std::strerror(errno))));
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0) return Fail(why, path + ": " + std::strerror(errno));
  if (!S_ISDIR(st.st_mode)) return Fail(why, path + " is not a folder");
  if (st.st_uid != ::geteuid()) return Fail(why, path + " belongs to another user");
  if ((st.st_mode & 077) != 0) return Fail(why, path + " is open to other users");
  return true;
}

// A folder others may write in must be sticky: there, only its owner may
// rename or remove our folder, so no one can put another in its place.
bool SafeParent(int fd, const std::string& path, std::string* why) {
  struct stat st {};
  if (fd < 0 || ::fstat(fd, &st) != 0) return Fail(why, path + ": " + std::strerror(errno));
  if ((st.st_mode & 022) != 0 && (st.st_mode & S_ISVTX) == 0)
    return Fail(why, path + " is open to other users and not sticky");
  if (st.st_uid != ::geteuid() && st.st_uid != 0 && (st.st_mode & 022) != 0)
    return Fail(why, path + " belongs to another user");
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
  if (runtimeDir && *runtimeDir) {
    const Fd runtime(OpenFolder(AT_FDCWD, runtimeDir));
    if (PrivateFolder(runtime.get(), runtimeDir, nullptr))
      return std::string(runtimeDir) + "/" + name;
  }

  const std::string parent = TempFolder();
  const std::string own = "quorix-" + std::to_string(::geteuid());
  const std::string folder = parent + "/" + own;
  const Fd parentFd(::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!SafeParent(parentFd.get(), parent, why)) return {};
  // A folder someone else made first under our name fails the check below: in
  // a sticky temporary folder they can make it, but we never use it.
  if (::mkdirat(parentFd.get(), own.c_str(), 0700) != 0 && errno != EEXIST) {
    Fail(why, folder + ": " + std::strerror(errno));
    return {};
  }
  const Fd ours(OpenFolder(parentFd.get(), own));
  if (!PrivateFolder(ours.get(), folder, why)) return {};
  return folder + "/" + name;
}

long ChannelServerProcessId(intptr_t descriptor) {
  ucred cred{};
  return PeerCredentials(descriptor, &cred) ? static_cast<long>(cred.pid) : 0;
}

bool ChannelNameClaim::Claim(const std::string&, std::string*) {
  return true;
}

void ChannelNameClaim::Release() {}

bool ChannelClientIsThisUser(intptr_t descriptor) {
  ucred cred{};
  return PeerCredentials(descriptor, &cred) && cred.uid == ::geteuid();
}

}  // namespace qx
