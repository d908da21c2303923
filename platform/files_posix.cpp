#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "platform/bounded_read.h"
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

bool IsLocalFilePath(const std::string&) {
  return true;
}

namespace {

// O_NONBLOCK keeps open() of a FIFO from waiting for a writer; the type is
// then checked on the descriptor, so whatever was swapped in after a look at
// the name is refused all the same. -1 with the outcome when refused.
int OpenRegular(const std::string& path, ReadOutcome& refused) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    refused = errno == ENOENT || errno == ENOTDIR ? ReadOutcome::kMissing : ReadOutcome::kFailed;
    return -1;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    refused = ReadOutcome::kNotRegular;
    ::close(fd);
    return -1;
  }
  return fd;
}

// Up to maxBytes from offset on; the file's own size is not trusted (/proc
// files say 0, a file may grow meanwhile). False on a read error.
bool ReadAt(int fd, uint64_t offset, size_t maxBytes, std::string& out) {
  out.clear();
  char chunk[64 * 1024];
  while (out.size() < maxBytes) {
    const size_t want = std::min(sizeof chunk, maxBytes - out.size());
    const ssize_t n = ::pread(fd, chunk, want, static_cast<off_t>(offset + out.size()));
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) break;
    out.append(chunk, static_cast<size_t>(n));
  }
  return true;
}

}  // namespace

RegularFileRead ReadRegularFile(const std::string& path, size_t maxBytes) {
  RegularFileRead read;
  const int fd = OpenRegular(path, read.outcome);
  if (fd < 0) return read;
  const bool ok = ReadAt(fd, 0, BoundedReadWant(maxBytes), read.bytes);
  ::close(fd);
  SettleBoundedRead(ok, maxBytes, read);
  return read;
}

std::string ReadFileRange(const std::string& path, uint64_t offset, size_t maxBytes) {
  ReadOutcome refused = ReadOutcome::kFailed;
  const int fd = OpenRegular(path, refused);
  if (fd < 0) {
    throw FileError("Cannot open file " + path + " (" + DescribeReadOutcome(refused, 0) + ")");
  }
  std::string data;
  const bool ok = ReadAt(fd, offset, maxBytes, data);
  ::close(fd);
  if (!ok) throw FileError("Cannot read file " + path);
  return data;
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
