/*
 * Answers the platform calls with POSIX and Linux system calls. Process starts and port owner
 * lookups pass straight to native helpers; the rest is done here, holding no state between calls.
 * Failures surface differently: a probe reports them in its result, the program path comes back
 * empty, and missing randomness throws.
 */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <ctime>
#include <thread>

#include "platform/port_owner.h"
#include "platform/process.h"
#include "platform/real_platform.h"
#include "platform/tcp_port.h"

namespace qx {

ProcessResult RealPlatform::RunProcess(const ProcessRequest& req) {
  return RunProcessNative(req);
}

PortProbe RealPlatform::ProbeLoopbackPort(int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return PortProbe::kNoSocket;
  // htons would wrap an out-of-range port onto some other, real one: such a
  // port is one nothing can listen on.
  int rc = -1;
  // For example, 65616 would wrap to 80; here it skips the connect, leaves rc at -1 and reads as
  // free.
  if (IsValidPort(port)) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    do {
      rc = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    } while (rc != 0 && errno == EINTR);
  }
  ::close(fd);
  // Only an accepted connection counts as busy; a refusal or other connect error reads as free.
  return rc == 0 ? PortProbe::kBusy : PortProbe::kFree;
}

void RealPlatform::SleepMs(int ms) {
  if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

LocalDateTime RealPlatform::LocalNow() {
  using namespace std::chrono;
  auto now = system_clock::now();
  std::time_t t = system_clock::to_time_t(now);
  std::tm tm{};
  ::localtime_r(&t, &tm);
  LocalDateTime d;
  // The C library counts years from 1900 and months from 0: 126 and 11 become 2026 and 12.
  d.year = tm.tm_year + 1900;
  d.month = tm.tm_mon + 1;
  d.day = tm.tm_mday;
  d.hour = tm.tm_hour;
  d.minute = tm.tm_min;
  d.second = tm.tm_sec;
  // std::tm stops at seconds, so the milliseconds come from the same instant, now, and cannot
  // disagree with them.
  d.millisecond =
      static_cast<int>(duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000);
  return d;
}

uint64_t RealPlatform::TickCountMs() {
  using namespace std::chrono;
  // The steady clock never steps back when the wall clock is set, so differences between two
  // readings stay meaningful.
  return static_cast<uint64_t>(
      duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void RealPlatform::RandomBytes(uint8_t* buf, size_t len) {
  size_t done = 0;
  while (done < len) {
    // One call may fill only part of the buffer, so each round asks for the remainder after done.
    ssize_t n = ::getrandom(buf + done, len - done, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw std::runtime_error("No cryptographic random source");
    }
    done += static_cast<size_t>(n);
  }
}

// On POSIX the process's own terminal plays the console window.
void RealPlatform::ConsoleWrite(const std::string& utf8) {
  std::fwrite(utf8.data(), 1, utf8.size(), stdout);
  std::fflush(stdout);
}

std::string RealPlatform::ProgramPath() {
  char buf[PATH_MAX];
  // readlink writes no terminating zero; the returned length alone bounds the string.
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
}

std::string RealPlatform::DescribePortOwner(int port) {
  return DescribePortOwnerNative(port);
}

}  // namespace qx
