#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/file_lock.h"

namespace qx {

FileLock::Take FileLock::TryTake(const std::string& path) {
  Release();
  // O_CLOEXEC: the programs we start never get the descriptor, so none of
  // them holds the lock on after we end.
  // O_NOFOLLOW refuses a symbolic link as the last component, O_NONBLOCK
  // keeps a FIFO there from holding the open; what was opened is then looked
  // at through its descriptor, where no rename can swap it.
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0644);
  if (fd < 0) return Take::Failed;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1) {
    ::close(fd);
    return Take::Failed;
  }
  // flock, not fcntl: its lock belongs to this open file, so a second FileLock
  // of the same process is refused too, and closing some other descriptor of
  // the file (fcntl's trap) never drops it.
  int rc;
  do {
    rc = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    const bool busy = errno == EWOULDBLOCK;
    ::close(fd);
    return busy ? Take::HeldByOther : Take::Failed;
  }
  handle_ = fd;
  return Take::Taken;
}

bool FileLock::Rewrite(const std::string& text) {
  if (!held()) return false;
  const int fd = static_cast<int>(handle_);
  if (::ftruncate(fd, 0) != 0) return false;
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n =
        ::pwrite(fd, text.data() + done, text.size() - done, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

void FileLock::Release() {
  if (!held()) return;
  ::close(static_cast<int>(handle_));  // closing the only descriptor ends the lock
  handle_ = kNone;
}

}  // namespace qx
