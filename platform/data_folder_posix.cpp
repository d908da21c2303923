/*
 * Measures, searches and copies a folder tree through directory descriptors rather than full
 * paths. Subfolders are opened relative to their parent's descriptor with O_NOFOLLOW, and entries
 * are classified without following links, so a link put in a subfolder's place is refused instead
 * of entered. The census stops at the first failure and leaves its reason in the FolderCensus that
 * the recursion shares; the copy hands an error string back up, empty meaning success; the search
 * passes over what it cannot read.
 */
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <strings.h>
#include <cerrno>
#include <cstring>
#include <memory>

#include "platform/data_folder.h"

namespace qx {

namespace {

std::string Errno(const std::string& what, const std::string& path) {
  return what + " " + path + ": " + std::strerror(errno);
}

// closedir() also closes the descriptor that dirfd() lends out, so that descriptor is valid just
// as long as the handle lives.
struct DirCloser {
  void operator()(DIR* d) const { ::closedir(d); }
};
using DirHandle = std::unique_ptr<DIR, DirCloser>;

// The entries of a folder opened without following a link in its place.
DirHandle OpenFolder(int parentFd, const char* name) {
  const int fd = ::openat(parentFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return nullptr;
  DIR* d = ::fdopendir(fd);
  // fdopendir() takes over the descriptor on success; after a failure it is still ours to close.
  if (!d) ::close(fd);
  return DirHandle(d);
}

bool Dots(const char* n) {
  return std::strcmp(n, ".") == 0 || std::strcmp(n, "..") == 0;
}

// Adds the tree below one folder to c, holding one descriptor open per level. c.readable must be
// true on entry: a level that fails clears it and its callers return on seeing that, so the first
// error is kept and the totals are partial.
void Walk(int parentFd, const char* name, const std::string& rel, FolderCensus& c) {
  DirHandle dir = OpenFolder(parentFd, name);
  if (!dir) {
    c.readable = false;
    c.error = Errno("cannot read", rel.empty() ? std::string(name) : rel);
    return;
  }
  const int fd = ::dirfd(dir.get());
  while (dirent* e = ::readdir(dir.get())) {
    if (Dots(e->d_name)) continue;
    const std::string path = rel.empty() ? std::string(e->d_name) : rel + "/" + e->d_name;
    struct stat st {};
    if (::fstatat(fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
      c.readable = false;
      c.error = Errno("cannot read", path);
      return;
    }
    if (S_ISDIR(st.st_mode)) {
      Walk(fd, e->d_name, path, c);
      if (!c.readable) return;
    } else if (S_ISREG(st.st_mode)) {
      ++c.files;
      c.bytes += static_cast<uint64_t>(st.st_size);
    } else {
      // The stat did not follow links, so they arrive here as themselves, along with FIFOs,
      // sockets and devices.
      c.special.push_back(path);
    }
  }
}

// The whole of one regular file; the kernel copies in place where it can.
bool CopyBytes(int in, int out, uint64_t size) {
  uint64_t done = 0;
  while (done < size) {
    // Null offsets make the kernel advance both descriptors' own positions, so each round
    // continues where the last one ended.
    const ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, size - done, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<uint64_t>(n);
  }
  if (done == size) return true;
  // Where the kernel cannot (another file system, an old kernel): by hand.
  if (::lseek(in, static_cast<off_t>(done), SEEK_SET) < 0) return false;
  if (::lseek(out, static_cast<off_t>(done), SEEK_SET) < 0) return false;
  std::unique_ptr<char[]> buf(new char[1 << 20]);
  for (;;) {
    const ssize_t n = ::read(in, buf.get(), 1 << 20);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    // write() may take less than it was given, so the rest of the block is offered again from w.
    for (ssize_t w = 0; w < n;) {
      const ssize_t m = ::write(out, buf.get() + w, static_cast<size_t>(n - w));
      if (m < 0 && errno == EINTR) continue;
      if (m <= 0) return false;
      w += m;
    }
  }
}

std::string CopyFile(int fromDir, int toDir, const char* name, const struct stat& st,
                     const std::string& rel) {
  // O_NONBLOCK keeps the open from waiting on a FIFO that took the file's place after the listing;
  // the fstat() below then checks what was really opened.
  const int in = ::openat(fromDir, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (in < 0) return Errno("cannot open", rel);
  struct stat now {};
  if (::fstat(in, &now) != 0 || !S_ISREG(now.st_mode)) {
    ::close(in);
    return "not a regular file: " + rel;
  }
  // O_EXCL refuses a name that exists. The mode passes through the umask, so the copy may end up
  // with fewer permissions than the source.
  const int out =
      ::openat(toDir, name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, st.st_mode & 07777);
  if (out < 0) {
    // Built before close(in), which may change errno.
    const std::string e = Errno("cannot create", rel);
    ::close(in);
    return e;
  }
  std::string error;
  if (!CopyBytes(in, out, static_cast<uint64_t>(now.st_size))) error = Errno("cannot copy", rel);
  const struct timespec times[2] = {now.st_atim, now.st_mtim};
  // Set after the last write, which would otherwise move the modification time. A failure here
  // does not fail the copy.
  if (error.empty()) ::futimens(out, times);
  // close() can report a delayed write error, so its result counts unless an earlier error is
  // already held.
  if (::close(out) != 0 && error.empty()) error = Errno("cannot write", rel);
  ::close(in);
  return error;
}

// The source is opened before the target is created, so an unreadable folder leaves no empty copy
// of itself behind.
std::string CopyTree(int fromParent, const char* fromName, int toParent, const char* toName,
                     const std::string& rel, const std::function<bool()>& keepGoing) {
  DirHandle dir = OpenFolder(fromParent, fromName);
  if (!dir) return Errno("cannot read", rel.empty() ? std::string(fromName) : rel);
  const int fd = ::dirfd(dir.get());
  struct stat self {};
  ::fstat(fd, &self);
  // The added 0700 lets this process fill the copy of a read-only folder: 0555 is requested as
  // 0755. mkdirat() fails on an existing name, so the copy does not merge into a folder already
  // there.
  if (::mkdirat(toParent, toName, (self.st_mode & 07777) | 0700) != 0)
    return Errno("cannot create", rel.empty() ? std::string(toName) : rel);
  DirHandle target = OpenFolder(toParent, toName);
  if (!target) return Errno("cannot open", rel.empty() ? std::string(toName) : rel);
  const int tfd = ::dirfd(target.get());
  while (dirent* e = ::readdir(dir.get())) {
    if (Dots(e->d_name)) continue;
    // Asked before folders as well as files; the error string then ends the levels above too.
    if (keepGoing && !keepGoing()) return "ended before the copy was complete";
    const std::string path = rel.empty() ? std::string(e->d_name) : rel + "/" + e->d_name;
    struct stat st {};
    if (::fstatat(fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) return Errno("cannot read", path);
    std::string error;
    if (S_ISDIR(st.st_mode)) {
      error = CopyTree(fd, e->d_name, tfd, e->d_name, path, keepGoing);
    } else if (S_ISREG(st.st_mode)) {
      error = CopyFile(fd, tfd, e->d_name, st, path);
    } else {
      error = "not a regular file: " + path;
    }
    if (!error.empty()) return error;
  }
  // Set last, since creating entries changes the folder's modification time. The values in self
  // date from before the listing.
  const struct timespec times[2] = {self.st_atim, self.st_mtim};
  ::futimens(tfd, times);
  return {};
}

}  // namespace

// Handles the top level itself so that skip applies there alone; Walk knows no such list. readable
// stays false until the folder is open, so the early returns report an unread folder.
FolderCensus TakeCensus(const std::string& path, const std::vector<std::string>& skip) {
  FolderCensus c;
  // With a trailing separator lstat() would follow a link in the folder's place.
  std::string folder = path;
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  struct stat st {};
  if (::lstat(folder.c_str(), &st) != 0) {
    c.error = Errno("cannot read", folder);
    return c;
  }
  if (S_ISLNK(st.st_mode)) {
    c.isLink = true;
    c.error = "a link: " + folder;
    return c;
  }
  DirHandle dir = OpenFolder(AT_FDCWD, folder.c_str());
  if (!dir) {
    c.error = Errno("cannot read", folder);
    return c;
  }
  c.readable = true;
  const int fd = ::dirfd(dir.get());
  while (dirent* e = ::readdir(dir.get())) {
    if (Dots(e->d_name)) continue;
    bool skipped = false;
    for (const std::string& s : skip) skipped = skipped || s == e->d_name;
    if (skipped) continue;
    struct stat est {};
    if (::fstatat(fd, e->d_name, &est, AT_SYMLINK_NOFOLLOW) != 0) {
      c.readable = false;
      c.error = Errno("cannot read", e->d_name);
      return c;
    }
    if (S_ISDIR(est.st_mode)) {
      Walk(fd, e->d_name, e->d_name, c);
      if (!c.readable) return c;
    } else if (S_ISREG(est.st_mode)) {
      ++c.files;
      c.bytes += static_cast<uint64_t>(est.st_size);
    } else {
      c.special.push_back(e->d_name);
    }
  }
  return c;
}

namespace {

// The length test keeps the start offset from wrapping below zero. For "a.FRM" and ".frm" the
// comparison starts at 5 - 4 = 1; an empty suffix matches any name.
bool EndsInIgnoringCase(const std::string& name, const std::string& suffix) {
  if (name.size() < suffix.size()) return false;
  return ::strncasecmp(name.c_str() + name.size() - suffix.size(), suffix.c_str(), suffix.size()) ==
         0;
}

// Folders that cannot be opened and entries that cannot be examined are passed over, so an empty
// result does not prove that no such file exists.
void Find(int parentFd, const char* name, const std::string& path, const std::string& suffix,
          std::vector<std::string>& found) {
  DirHandle dir = OpenFolder(parentFd, name);
  if (!dir) return;
  const int fd = ::dirfd(dir.get());
  while (dirent* e = ::readdir(dir.get())) {
    if (Dots(e->d_name)) continue;
    struct stat st {};
    if (::fstatat(fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    const std::string child = path + "/" + e->d_name;
    if (S_ISDIR(st.st_mode)) {
      Find(fd, e->d_name, child, suffix, found);
    } else if (S_ISREG(st.st_mode) && EndsInIgnoringCase(e->d_name, suffix)) {
      found.push_back(child);
    }
  }
}

}  // namespace

std::vector<std::string> FindFilesEndingIn(const std::string& folder, const std::string& suffix) {
  std::string root = folder;
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  std::vector<std::string> found;
  Find(AT_FDCWD, root.c_str(), root, suffix, found);
  return found;
}

std::optional<uint64_t> FreeBytesOnDrive(const std::string& path) {
  struct statvfs vfs {};
  if (::statvfs(path.c_str(), &vfs) != 0) return std::nullopt;
  // f_bavail leaves out the blocks reserved for privileged users and is counted in units of
  // f_frsize. Both are widened first, so narrower types cannot overflow in the product.
  return static_cast<uint64_t>(vfs.f_bavail) * static_cast<uint64_t>(vfs.f_frsize);
}

std::string CopyFolderTree(const std::string& from, const std::string& to,
                           const std::function<bool()>& keepGoing) {
  std::string error = CopyTree(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), {}, keepGoing);
  if (!error.empty()) return error;
  // The copy is what a repair falls back on, so it is on the disk before the
  // repair touches the original: one flush of the file system at the end
  // costs a fraction of a flush per file (hundreds of small tables).
  const int fd = ::open(to.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0 || ::syncfs(fd) != 0) error = Errno("cannot flush", to);
  if (fd >= 0) ::close(fd);
  return error;
}

std::string MoveAside(const std::string& from, const std::string& to) {
  // rename() would replace a file of that name: never over something there.
  struct stat st {};
  // lstat() also finds a link whose target is missing, which stat() would report as absent.
  if (::lstat(to.c_str(), &st) == 0) return "already there: " + to;
  // rename() does not copy, so a move to another file system fails and leaves the source in place.
  if (::rename(from.c_str(), to.c_str()) != 0) return Errno("cannot move", from);
  return {};
}

}  // namespace qx
