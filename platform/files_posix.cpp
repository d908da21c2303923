#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "platform/files.h"

namespace qx {

bool FileExists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool DirExists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

namespace {
// Follows symbolic links so the replacement lands on the real file.
std::string ResolveTarget(const std::string& path) {
  std::string p = path;
  for (int hops = 0; hops < 40; ++hops) {
    char buf[PATH_MAX];
    ssize_t n = ::readlink(p.c_str(), buf, sizeof buf - 1);
    if (n < 0) break;
    std::string link(buf, static_cast<size_t>(n));
    if (!link.empty() && link[0] == '/') {
      p = link;
    } else {
      auto slash = p.rfind('/');
      p = (slash == std::string::npos ? std::string() : p.substr(0, slash + 1)) + link;
    }
  }
  return p;
}
}  // namespace

void WriteFileAtomic(const std::string& path, const std::string& bytes, bool ownerOnly) {
  const std::string target = ResolveTarget(path);
  mode_t mode = ownerOnly ? 0600 : 0666;
  struct stat st {};
  bool exists = ::stat(target.c_str(), &st) == 0;
  if (exists) {
    // A file nobody may write is read-only even for root, whom access() lets
    // through: the same answer Windows gives for its read-only attribute.
    if (!S_ISREG(st.st_mode) || ::access(target.c_str(), W_OK) != 0 || (st.st_mode & 0222) == 0)
      throw FileError("Can not open file.");
    mode = st.st_mode & 07777;
    // A secret never widens an existing file's readers to the group or others.
    if (ownerOnly) mode &= 0700;
  }
  static std::atomic<unsigned> counter{0};
  std::string tmp =
      target + ".qxtmp" + std::to_string(::getpid()) + "_" + std::to_string(counter.fetch_add(1));
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, ownerOnly ? 0600 : 0666);
  if (fd < 0) throw FileError("Can not open file.");
  if (exists) {
    // Root replacing someone else's file hands it back to its owner.
    if (st.st_uid != ::geteuid() || st.st_gid != ::getegid())
      (void)!::fchown(fd, st.st_uid, st.st_gid);
    (void)::fchmod(fd, mode);
  }
  const char* p = bytes.data();
  size_t left = bytes.size();
  while (left > 0) {
    ssize_t w = ::write(fd, p, left);
    if (w < 0) {
      if (errno == EINTR) continue;
      ::close(fd);
      ::unlink(tmp.c_str());
      throw FileError("Can not write file " + path + ": " + std::strerror(errno));
    }
    p += w;
    left -= static_cast<size_t>(w);
  }
  if (::fsync(fd) != 0 || ::close(fd) != 0) {
    ::unlink(tmp.c_str());
    throw FileError("Can not write file " + path);
  }
  if (::rename(tmp.c_str(), target.c_str()) != 0) {
    int e = errno;
    ::unlink(tmp.c_str());
    throw FileError("Can not replace file " + path + ": " + std::strerror(e));
  }
}

bool RemoveFile(const std::string& path) {
  return ::unlink(path.c_str()) == 0;
}

bool RenameFile(const std::string& from, const std::string& to) {
  return ::rename(from.c_str(), to.c_str()) == 0;
}

bool MakeDirs(const std::string& path) {
  std::error_code ec;
  std::filesystem::create_directories(path, ec);
  return DirExists(path);
}

}  // namespace qx
