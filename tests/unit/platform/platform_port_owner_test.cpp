/*
 * Checks how the listener behind a loopback port is found and named, first on fixed data and then
 * on live sockets. Kernel-style socket tables must yield the inodes of matching listeners, while
 * hand-built Windows rows go through the matching and naming rules with no Windows call in these
 * tests. The last tests open a real listener in this process and ask RealPlatform about its port,
 * so the expected owner is the test binary itself. One of them lowers the process-wide descriptor
 * limit and restores it before judging the probe's answer.
 */
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <initializer_list>
#include <vector>

#include "platform/port_owner.h"
#include "platform/real_platform.h"
#include "platform_test_support.h"

namespace qx {
namespace {

// Header plus entries for port 80 (0x0050) in the kernel's layout.
const char kTcp[] =
    "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  "
    "timeout inode\n"
    "   0: 0100007F:0050 00000000:0000 0A 00000000:00000000 00:00000000 00000000  0 0 1001 1\n"
    "   1: 00000000:0050 00000000:0000 0A 00000000:00000000 00:00000000 00000000  0 0 1002 1\n"
    "   2: 0501A8C0:0050 00000000:0000 0A 00000000:00000000 00:00000000 00000000  0 0 1003 1\n"
    "   3: 0100007F:0050 0100007F:D431 01 00000000:00000000 00:00000000 00000000  0 0 1004 1\n"
    "   4: 0100007F:0051 00000000:0000 0A 00000000:00000000 00:00000000 00000000  0 0 1005 1\n"
    "   5: 0100007F:0050 00000000:0000 0A truncated\n"
    "   6: 0100007F:zz50 00000000:0000 0A 00000000:00000000 00:00000000 00000000  0 0 1006 1\n";

// Each group of eight hex digits is a 32-bit word with its bytes reversed, so ::1 ends in
// 01000000, not 00000001, and 000080FE begins an fe80 address.
const char kTcp6[] =
    "  sl  local_address                         remote_address                        st ...\n"
    "   0: 00000000000000000000000000000000:0050 00000000000000000000000000000000:0000 0A "
    "00000000:00000000 00:00000000 00000000 0 0 2001 1\n"
    "   1: 00000000000000000000000001000000:0050 00000000000000000000000000000000:0000 0A "
    "00000000:00000000 00:00000000 00000000 0 0 2002 1\n"
    "   2: 0000000000000000FFFF00000100007F:0050 00000000000000000000000000000000:0000 0A "
    "00000000:00000000 00:00000000 00000000 0 0 2003 1\n"
    "   3: 000080FE00000000FF005452B16C3EFE:0050 00000000000000000000000000000000:0000 0A "
    "00000000:00000000 00:00000000 00000000 0 0 2004 1\n";

TEST(ListeningInodes, TakesLoopbackReachableListenersOnThePort) {
  EXPECT_EQ(ListeningInodes(kTcp, 80, false), (std::vector<uint64_t>{1001, 1002}));
  EXPECT_EQ(ListeningInodes(kTcp, 81, false), (std::vector<uint64_t>{1005}));
  EXPECT_TRUE(ListeningInodes(kTcp, 3306, false).empty());
  // ::, ::1 and ::ffff:127.0.0.1 yes; a link-local address no.
  EXPECT_EQ(ListeningInodes(kTcp6, 80, true), (std::vector<uint64_t>{2001, 2002, 2003}));
  EXPECT_TRUE(ListeningInodes("garbage\n\n", 80, false).empty());
}

// Rows as Windows' listener table holds them: the port's bytes in network
// order in the low 16 bits of a little-endian field whose high 16 bits are
// anything, the address bytes in network order.
TcpListenerRow Row(std::initializer_list<uint8_t> addr, uint32_t localPort, uint32_t pid) {
  TcpListenerRow row;
  // The length of the list alone picks the family: 16 bytes make an IPv6 row, and the four-byte
  // lists here make IPv4 rows that fill only the start of localAddr.
  row.v6 = addr.size() == 16;
  std::copy(addr.begin(), addr.end(), row.localAddr);
  row.localPort = localPort;
  row.owningPid = pid;
  return row;
}

TEST(WindowsListenerRows, TakeLoopbackReachableListenersOnThePort) {
  const std::initializer_list<uint8_t> v6Loopback = {0, 0, 0, 0, 0, 0, 0, 0,
                                                     0, 0, 0, 0, 0, 0, 0, 1};
  const std::initializer_list<uint8_t> v6Mapped = {0, 0, 0,    0,    0,   0, 0, 0,
                                                   0, 0, 0xff, 0xff, 127, 0, 0, 1};
  const std::initializer_list<uint8_t> v6LinkLocal = {0xfe, 0x80, 0, 0, 0, 0, 0, 0,
                                                      0x02, 0,    0, 0, 0, 0, 0, 1};
  // Port 80 is stored as bytes 00 50, which a little-endian read gives as 0x5000. 8080 is 0x1F90,
  // so its bytes 1F 90 read as 0x901F; a matcher that forgot to swap them would take that row for
  // port 36895.
  struct Case {
    const char* what;
    TcpListenerRow row;
    int port;
    bool listens;
  } cases[] = {
      {"127.0.0.1:80", Row({127, 0, 0, 1}, 0x5000, 9), 80, true},
      {"undefined high bits", Row({127, 0, 0, 1}, 0xBEEF5000, 9), 80, true},
      {"8080, both bytes count", Row({127, 0, 0, 1}, 0x901F, 9), 8080, true},
      {"8080 read in host order is 36895", Row({127, 0, 0, 1}, 0x901F, 9), 0x901F, false},
      {"another port", Row({127, 0, 0, 1}, 0x5100, 9), 80, false},
      {"any address", Row({0, 0, 0, 0}, 0x5000, 9), 80, true},
      {"127.0.0.2", Row({127, 0, 0, 2}, 0x5000, 9), 80, true},
      {"a LAN address", Row({192, 168, 1, 5}, 0x5000, 9), 80, false},
      {"::1", Row(v6Loopback, 0x5000, 9), 80, true},
      {"::ffff:127.0.0.1", Row(v6Mapped, 0x5000, 9), 80, true},
      {"link-local", Row(v6LinkLocal, 0x5000, 9), 80, false},
      {"port 0 is nobody's", Row({127, 0, 0, 1}, 0, 9), 0, false},
  };
  for (const auto& c : cases) EXPECT_EQ(ListensForLoopback(c.row, c.port), c.listens) << c.what;
}

// Only the part after the last slash or backslash is shown. An unknown name becomes "?", but pid 4
// is named System even without a path, and pid 0 gives an empty answer even with one.
TEST(WindowsListenerRows, NameTheOwnerByItsImage) {
  struct Case {
    uint32_t pid;
    std::string imagePath, owner;
  } cases[] = {
      {1234, "C:\\stack\\apache\\bin\\httpd.exe", "httpd.exe (pid 1234)"},
      {88, "C:/nginx/nginx.exe", "nginx.exe (pid 88)"},
      {88, "nginx.exe", "nginx.exe (pid 88)"},
      {77, "", "? (pid 77)"},           // another user's process, not to be opened
      {77, "C:\\odd\\", "? (pid 77)"},  // no name after the last separator
      {4, "", "System (pid 4)"},
      {0, "C:\\x\\ghost.exe", ""},  // the table does not know the owner
  };
  for (const auto& c : cases)
    EXPECT_EQ(FormatPortOwner(Row({127, 0, 0, 1}, 0x5000, c.pid), c.imagePath), c.owner)
        << c.imagePath;
}

// Owns a listening loopback socket on a port the system picks, since the zeroed address asks for
// port 0; this avoids clashes with ports already in use.
class Listener {
 public:
  // A failed socket call leaves fd_ at -1, which makes bind fail too, so ok() covers every step
  // and must be checked before port() is relied on.
  explicit Listener(bool v6) {
    fd_ = ::socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (v6) {
      sockaddr_in6 a{};
      a.sin6_family = AF_INET6;
      a.sin6_addr = in6addr_loopback;
      ok_ = ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    } else {
      sockaddr_in a{};
      a.sin_family = AF_INET;
      a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      ok_ = ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    }
    ok_ = ok_ && ::listen(fd_, 4) == 0;
    sockaddr_storage s{};
    socklen_t len = sizeof s;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&s), &len);
    port_ = ntohs(v6 ? reinterpret_cast<sockaddr_in6*>(&s)->sin6_port
                     : reinterpret_cast<sockaddr_in*>(&s)->sin_port);
  }
  ~Listener() { Close(); }
  void Close() {
    if (fd_ >= 0) ::close(fd_);
    // Resetting the descriptor lets the destructor run after an explicit Close without closing a
    // number that may by then belong to another file.
    fd_ = -1;
  }
  bool ok() const { return ok_; }
  int port() const { return port_; }

 private:
  int fd_ = -1;
  bool ok_ = false;
  int port_ = 0;
};

// The kernel cuts comm to 15 characters, so a longer binary name is expected in that short form.
std::string OwnName() {
  std::ifstream in("/proc/self/comm");
  std::string name;
  std::getline(in, name);
  return name + " (pid " + std::to_string(::getpid()) + ")";
}

TEST(RealPlatformPorts, ProbeAndOwnerOfOurOwnListener) {
  RealPlatform platform;
  Listener v4(false);
  ASSERT_TRUE(v4.ok());
  EXPECT_EQ(platform.ProbeLoopbackPort(v4.port()), PortProbe::kBusy);
  EXPECT_EQ(platform.DescribePortOwner(v4.port()), OwnName());
  const int port = v4.port();
  v4.Close();
  EXPECT_EQ(platform.ProbeLoopbackPort(port), PortProbe::kFree);
  EXPECT_EQ(platform.DescribePortOwner(port), "");

  Listener v6(true);
  // A machine without IPv6 loopback cannot bind this socket, so the check is skipped there rather
  // than failed.
  if (v6.ok()) {
    EXPECT_EQ(platform.DescribePortOwner(v6.port()), OwnName());
  }

  // 65536 + 80 cut to 16 bits would be 80, so a number out of range must be turned down before any
  // such narrowing.
  for (int bad : {0, -1, 65536, 65536 + 80}) {
    EXPECT_EQ(platform.ProbeLoopbackPort(bad), PortProbe::kFree) << bad;
    EXPECT_EQ(platform.DescribePortOwner(bad), "") << bad;
  }
}

// With every descriptor in use the probe has no socket to ask with, and says
// so rather than passing the port off as free or busy.
// g++ says it builds with AddressSanitizer one way, clang another.
#if defined(__SANITIZE_ADDRESS__)
#define QX_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QX_ADDRESS_SANITIZER 1
#endif
#endif
TEST(RealPlatformPorts, ProbeWithoutASocketSaysSo) {
#if defined(QX_ADDRESS_SANITIZER)
  // With every descriptor taken, the sanitizers' own checks fail (they read
  // the process's memory map) and report the call itself.
  GTEST_SKIP() << "needs every descriptor, which the sanitizer runtime needs too";
#endif
  RealPlatform platform;
  // The listener has to exist before the descriptors run out, as it needs one itself.
  Listener v4(false);
  ASSERT_TRUE(v4.ok());
  rlimit old{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &old), 0);
  rlimit low = old;
  // Only the soft limit drops, which keeps the filling loop short; the hard limit stays, so the
  // old value can be restored without privileges.
  low.rlim_cur = 64;
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
  std::vector<int> filler;
  for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) filler.push_back(fd);
  // The answer is kept and checked only after the descriptors are released, so that reporting a
  // failure can open files again.
  const PortProbe probe = platform.ProbeLoopbackPort(v4.port());
  for (int fd : filler) ::close(fd);
  ::setrlimit(RLIMIT_NOFILE, &old);
  EXPECT_EQ(probe, PortProbe::kNoSocket);
  // The same port now reads as busy, which shows that the earlier answer came from the shortage
  // and not from the listener.
  EXPECT_EQ(platform.ProbeLoopbackPort(v4.port()), PortProbe::kBusy);
}

}  // namespace
}  // namespace qx
