/*
 * Serves loopback connections one at a time on a thread that the constructor starts and the
 * destructor stops. Run waits on the listening socket and a wake pipe together, and treats each
 * accepted connection as act_ says. The request text and the accepted count are read from other
 * threads, so the first is guarded by a mutex and the second is atomic.
 */
#include "loopback_listener.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fcntl.h>

#include <mutex>
#include <stdexcept>

namespace qx::test {

namespace {

// One lock shared by all listeners, guarding each one's lastRequest_.
std::mutex gRequestMutex;

int Listen(int port, int* boundPort) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) throw std::runtime_error("socket failed");
  int one = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 16) != 0) {
    ::close(fd);
    throw std::runtime_error("cannot listen on 127.0.0.1:" + std::to_string(port));
  }
  // With port 0 the kernel picks the port, so the real number has to be read back from the socket.
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  *boundPort = ntohs(addr.sin_port);
  return fd;
}

}  // namespace

LoopbackListener::LoopbackListener(Act act, std::string answer, int port)
    : act_(act), answer_(std::move(answer)) {
  fd_ = Listen(port, &port_);
  // The destructor does not run when a constructor throws, so fd_ is closed by hand here.
  if (::pipe2(wake_, O_CLOEXEC) != 0) {
    ::close(fd_);
    throw std::runtime_error("pipe failed");
  }
  thread_ = std::thread([this] { Run(); });
}

LoopbackListener::~LoopbackListener() {
  const char stop = 1;
  (void)!::write(wake_[1], &stop, 1);
  // Run uses held_ and the descriptors without a lock, so they may be closed only once the thread
  // has ended.
  thread_.join();
  for (int fd : held_) ::close(fd);
  ::close(fd_);
  ::close(wake_[0]);
  ::close(wake_[1]);
}

std::string LoopbackListener::LastRequest() const {
  std::lock_guard<std::mutex> lock(gRequestMutex);
  return lastRequest_;
}

int LoopbackListener::FreePort() {
  int port = 0;
  ::close(Listen(0, &port));
  return port;
}

void LoopbackListener::Run() {
  for (;;) {
    pollfd fds[2] = {{fd_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) continue;
    if (fds[1].revents != 0) return;
    const int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (c < 0) continue;
    ++accepted_;
    switch (act_) {
      case Act::kSilent:
        held_.push_back(c);
        break;
      case Act::kClose:
        ::close(c);
        break;
      case Act::kAnswer:
      case Act::kGreet: {
        std::string request;
        pollfd in{c, POLLIN, 0};
        // A client that sends nothing delays the answer by at most 1000 ms; kGreet skips the wait
        // and records an empty request.
        if (act_ == Act::kAnswer && ::poll(&in, 1, 1000) > 0) {
          char buf[1024];
          const ssize_t n = ::recv(c, buf, sizeof buf, 0);
          if (n > 0) request.assign(buf, static_cast<size_t>(n));
        }
        {
          // Stored before the answer goes out, so a client that has received it finds its own
          // request in LastRequest.
          std::lock_guard<std::mutex> lock(gRequestMutex);
          lastRequest_ = request;
        }
        (void)!::send(c, answer_.data(), answer_.size(), MSG_NOSIGNAL);
        ::close(c);
        break;
      }
    }
  }
}

}  // namespace qx::test
