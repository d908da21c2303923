/*
 * Turns SIGTERM and SIGHUP into bytes in a pipe, which the handler writes and the holder of the
 * read end drains.
 */
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include "platform/end_signal.h"

namespace qx {
namespace {

int g_writeEnd = -1;

void OnEndSignal(int) {
  // Only what a signal handler may do: one write, errno kept.
  const int saved = errno;
  const char byte = 1;
  [[maybe_unused]] const ssize_t n = ::write(g_writeEnd, &byte, 1);
  errno = saved;
}

}  // namespace

int WatchEndSignals() {
  int fds[2];
  // Non-blocking, so a full pipe cannot hang the handler.
  if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return -1;
  // Set before sigaction, as a signal may arrive at once.
  g_writeEnd = fds[1];
  struct sigaction action {};
  action.sa_handler = OnEndSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  if (::sigaction(SIGTERM, &action, nullptr) != 0 || ::sigaction(SIGHUP, &action, nullptr) != 0) {
    ::close(fds[0]);
    ::close(fds[1]);
    g_writeEnd = -1;
    return -1;
  }
  return fds[0];
}

void DrainEndSignals(int fd) {
  char bytes[16];
  // On an emptied pipe the read fails with EAGAIN, ending the loop.
  while (::read(fd, bytes, sizeof bytes) > 0) {
  }
}

}  // namespace qx
