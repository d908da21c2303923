/*
 * Runs one request-and-answer exchange over a non-blocking TCP socket. A single deadline, fixed at
 * the start, is shared by connect, send and receive, so time spent in one stage is lost to the
 * next. Before each stage the outcome is set to what a failure there means, and an early return
 * hands back the reply as it stands, with the bytes read so far.
 */
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

#include "platform/loopback_exchange.h"
#include "platform/tcp_port.h"

namespace qx {

namespace {

using Clock = std::chrono::steady_clock;

// Closes the descriptor on every return path; a copy would close the same number twice.
class Socket {
 public:
  explicit Socket(int fd) : fd_(fd) {}
  ~Socket() {
    if (fd_ >= 0) ::close(fd_);
  }
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  int fd() const { return fd_; }

 private:
  int fd_;
};

// Never negative, because poll() takes a negative timeout as waiting without end.
int MsLeft(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// True when the socket became ready for events before the deadline.
bool WaitFor(int fd, short events, Clock::time_point deadline) {
  for (;;) {
    pollfd p{fd, events, 0};
    const int rc = ::poll(&p, 1, MsLeft(deadline));
    // Errors and hang-ups count as ready too; the caller's next call on the socket reveals them.
    if (rc > 0) return true;
    if (rc == 0) return false;
    if (errno != EINTR) return false;
  }
}

}  // namespace

LoopbackReply ExchangeOnLoopback(int port, const std::string& request, size_t wantBytes,
                                 int timeoutMs) {
  using Outcome = LoopbackReply::Outcome;
  LoopbackReply reply;
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  Socket s(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (s.fd() < 0) return reply;
  reply.outcome = Outcome::kNotListening;
  // htons would wrap an out-of-range port onto some other, real one.
  if (!IsValidPort(port)) return reply;

  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(s.fd(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    // An interrupted connect goes on in the background just like one in progress, so both wait for
    // its end.
    if (errno != EINPROGRESS && errno != EINTR) return reply;
    if (!WaitFor(s.fd(), POLLOUT, deadline)) return reply;
    // Writable only means the attempt has ended; SO_ERROR says whether it succeeded.
    int error = 0;
    socklen_t len = sizeof error;
    if (::getsockopt(s.fd(), SOL_SOCKET, SO_ERROR, &error, &len) != 0 || error != 0) return reply;
  }

  reply.outcome = Outcome::kClosed;
  size_t sent = 0;
  // send() may take only part: after 200 of 300 bytes, the next call starts at offset 200.
  while (sent < request.size()) {
    // MSG_NOSIGNAL: a server that hung up must not end us with SIGPIPE.
    const ssize_t n = ::send(s.fd(), request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
    if (n > 0) {
      sent += static_cast<size_t>(n);
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
      if (!WaitFor(s.fd(), POLLOUT, deadline)) {
        reply.outcome = Outcome::kSilent;
        return reply;
      }
    } else {
      return reply;
    }
  }

  while (reply.bytes.size() < wantBytes) {
    if (!WaitFor(s.fd(), POLLIN, deadline)) {
      reply.outcome = Outcome::kSilent;
      return reply;
    }
    char buf[256];
    // Wanting 300 bytes, the first read asks for 256 and the next for at most 44.
    const size_t room = std::min(sizeof buf, wantBytes - reply.bytes.size());
    const ssize_t n = ::recv(s.fd(), buf, room, 0);
    if (n > 0) {
      reply.bytes.append(buf, static_cast<size_t>(n));
    } else if (n == 0) {
      return reply;  // closed
    } else if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
      return reply;  // reset
    }
  }
  reply.outcome = Outcome::kAnswered;
  return reply;
}

}  // namespace qx
