#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <winsock2.h>
#include <ws2tcpip.h>

#include <windows.h>

#include <algorithm>
#include <chrono>

#include "platform/loopback_exchange.h"
#include "platform/tcp_port.h"

namespace qx {

namespace {

using Clock = std::chrono::steady_clock;

bool WinsockUp() {
  // WSAStartup counts its callers; one more than the port probe's is harmless.
  static const bool up = [] {
    WSADATA data;
    return WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  return up;
}

// Owns the handle and closes it on every return path; copying is deleted because two owners would
// close one handle twice.
class Socket {
 public:
  explicit Socket(SOCKET s) : s_(s) {}
  ~Socket() {
    if (s_ != INVALID_SOCKET) closesocket(s_);
  }
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  SOCKET get() const { return s_; }

 private:
  SOCKET s_;
};

// A passed deadline gives zero, with which select polls once instead of waiting. 2,500,000
// microseconds left become 2 s and 500,000 us.
timeval TimeLeft(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now());
  if (left.count() < 0) left = std::chrono::microseconds(0);
  timeval tv;
  tv.tv_sec = static_cast<long>(left.count() / 1000000);
  tv.tv_usec = static_cast<long>(left.count() % 1000000);
  return tv;
}

enum class Ready { kYes, kNo, kFailed };

// select, not WSAPoll: WSAPoll does not report a connect that failed.
// A failed connect shows in the exception set.
Ready WaitFor(SOCKET s, bool write, Clock::time_point deadline) {
  fd_set wanted, failed;
  FD_ZERO(&wanted);
  FD_ZERO(&failed);
  FD_SET(s, &wanted);
  FD_SET(s, &failed);
  timeval tv = TimeLeft(deadline);
  const int rc = select(0, write ? nullptr : &wanted, write ? &wanted : nullptr, &failed, &tv);
  if (rc <= 0) return Ready::kNo;
  if (FD_ISSET(s, &failed)) return Ready::kFailed;
  return Ready::kYes;
}

}  // namespace

LoopbackReply ExchangeOnLoopback(int port, const std::string& request, size_t wantBytes,
                                 int timeoutMs) {
  using Outcome = LoopbackReply::Outcome;
  LoopbackReply reply;
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  if (!WinsockUp()) return reply;
  Socket s(socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
  if (s.get() == INVALID_SOCKET) return reply;
  reply.outcome = Outcome::kNotListening;
  // htons would wrap an out-of-range port onto some other, real one.
  if (!IsValidPort(port)) return reply;
  u_long nonBlocking = 1;
  if (ioctlsocket(s.get(), FIONBIO, &nonBlocking) != 0) return reply;

  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<u_short>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(s.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    if (WSAGetLastError() != WSAEWOULDBLOCK) return reply;
    // A connect still pending at the deadline is reported as kNotListening, like a refused one.
    if (WaitFor(s.get(), true, deadline) != Ready::kYes) return reply;
  }

  // Connected: from here a failure counts as closed unless the deadline passed, and bytes already
  // read stay in the reply.
  reply.outcome = Outcome::kClosed;
  size_t sent = 0;
  while (sent < request.size()) {
    // send takes an int length, so the cap keeps the cast in range: 100,000 bytes are offered as
    // 65,536 and then, if all were taken, 34,464.
    const int chunk = static_cast<int>(std::min<size_t>(request.size() - sent, 65536));
    const int n = send(s.get(), request.data() + sent, chunk, 0);
    if (n > 0) {
      sent += static_cast<size_t>(n);
    } else if (n == SOCKET_ERROR && WSAGetLastError() == WSAEWOULDBLOCK) {
      const Ready r = WaitFor(s.get(), true, deadline);
      if (r == Ready::kFailed) return reply;
      if (r == Ready::kNo) {
        reply.outcome = Outcome::kSilent;
        return reply;
      }
    } else {
      return reply;
    }
  }

  while (reply.bytes.size() < wantBytes) {
    const Ready r = WaitFor(s.get(), false, deadline);
    if (r == Ready::kFailed) return reply;
    if (r == Ready::kNo) {
      reply.outcome = Outcome::kSilent;
      return reply;
    }
    char buf[256];
    // Never reads past wantBytes: for 300 the first recv asks for 256 and, if that is filled, the
    // next for 44.
    const int room = static_cast<int>(std::min(sizeof buf, wantBytes - reply.bytes.size()));
    const int n = recv(s.get(), buf, room, 0);
    if (n > 0) {
      reply.bytes.append(buf, static_cast<size_t>(n));
    } else if (n == 0) {
      return reply;  // closed
    } else if (WSAGetLastError() != WSAEWOULDBLOCK) {
      return reply;  // reset
    }
  }
  reply.outcome = Outcome::kAnswered;
  return reply;
}

}  // namespace qx
