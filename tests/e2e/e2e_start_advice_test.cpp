// Faults staged under Debian's real servers: qxctl's failed start ends with
// the server's own lines and the advice for the cause they show.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "e2e_support.h"
#include "winsim_fixture.h"

namespace qx::test {
namespace {

// An IPv4 address of this machine that is not a loopback one; empty when none.
std::string OutsideAddress() {
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) return {};
  std::string found;
  for (ifaddrs* a = list; a && found.empty(); a = a->ifa_next) {
    if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET) continue;
    const auto* in = reinterpret_cast<const sockaddr_in*>(a->ifa_addr);
    if ((ntohl(in->sin_addr.s_addr) >> 24) == 127) continue;
    char text[INET_ADDRSTRLEN] = {};
    if (::inet_ntop(AF_INET, &in->sin_addr, text, sizeof text)) found = text;
  }
  ::freeifaddrs(list);
  return found;
}

// Whether this process runs in a network namespace of its own
// (tests/support/own_loopback.sh, which the test command uses as root), where
// an address may be added for a test without touching the machine's.
bool OwnNetworkNamespace() {
  const char* own = std::getenv("QX_OWN_NETWORK_NAMESPACE");
  return own != nullptr && std::string(own) == "1";
}

// An address of the documentation range, added to the loopback device of the
// test's own namespace: outside the loopback range, so the loopback probe
// and the owner lookup never see what listens on it.
constexpr char kNamespaceAddress[] = "198.51.100.77";

class E2eStartAdvice : public WinsimTest {
 protected:
  WinsimOptions Options() const override { return RealStack(); }

  void SetUp() override {
    for (const char* p : {"/usr/sbin/apache2", "/usr/sbin/mariadbd", "/usr/bin/htpasswd"}) {
      if (!Executable(p)) GTEST_SKIP() << p << " is not installed (scripts/deps.sh demo)";
    }
    WinsimTest::SetUp();
  }

  void TearDown() override {
    // A folder left unwritable could not be removed.
    if (!lockedFolder.empty()) {
      if (::geteuid() == 0) RunTool({"chattr", "-i", lockedFolder});
      RunTool({"chmod", "0755", lockedFolder});
    }
    if (heldFd >= 0) ::close(heldFd);
    if (addedAddress)
      RunTool({"ip", "addr", "del", std::string(kNamespaceAddress) + "/32", "dev", "lo"});
    WinsimTest::TearDown();
  }

  ToolRun Qxctl(const std::string& command) {
    return RunTool({root + "qxctl", "--root", root, "--yes", command});
  }

  // A first start lays out the data folder; the fault is staged on it after the stop.
  void StartAndStopOnce() {
    ToolRun start = Qxctl("start");
    ASSERT_EQ(start.exitCode, 0) << start.out << start.err;
    ToolRun stop = Qxctl("stop");
    ASSERT_EQ(stop.exitCode, 0) << stop.out << stop.err;
  }

  // Sets a [mysqld] option in the installation's my.ini template, which every
  // start writes my.ini from.
  void SetDbOption(const std::string& name, const std::string& value) {
    const std::string tmpl = "runner/res/linux/my.ini";
    std::string text = ReadText(tmpl);
    const size_t at = text.find("[mysqld]");
    ASSERT_NE(at, std::string::npos);
    const size_t lineEnd = text.find('\n', at);
    std::string existing = "\n" + name + " = ";
    const size_t old = text.find(existing);
    if (old != std::string::npos) text.erase(old + 1, text.find('\n', old + 1) - old);
    text.insert(lineEnd + 1, name + " = " + value + "\r\n");
    WriteText(tmpl, text);
  }

  // qxctl's failed start: exit 1, the outcome, and the advice after the explanation.
  void ExpectFailedWithAdvice(const ToolRun& start, const std::string& advice) {
    EXPECT_EQ(start.exitCode, 1) << start.out << start.err;
    const size_t outcome = start.out.find("启动失败，请稍后重试。");
    const size_t heading = start.out.find("启动失败的原因：");
    const size_t line = start.out.find(advice);
    ASSERT_NE(outcome, std::string::npos) << start.out;
    ASSERT_NE(heading, std::string::npos) << start.out;
    ASSERT_NE(line, std::string::npos) << start.out;
    EXPECT_LT(outcome, heading);
    EXPECT_LT(heading, line);
  }

  std::string lockedFolder;
  int heldFd = -1;
  bool addedAddress = false;
};

TEST_F(E2eStartAdvice, AnUnknownOptionInMyIniIsNamed) {
  SetDbOption("qx_bogus_option", "1");
  ToolRun start = Qxctl("start");
  ExpectFailedWithAdvice(start, "建议：数据库服务器不认识 my.ini 中的选项 qx_bogus_option=1，");
  // The server names itself by its full path; the option is what matters. (The data folder's
  // first set-up read the same file and failed too, so the log also misses the system tables:
  // the option, which caused both, is what the advice names.)
  EXPECT_NE(start.out.find("[ERROR] /usr/sbin/mariadbd: unknown variable 'qx_bogus_option=1'"),
            std::string::npos)
      << start.out;
}

TEST_F(E2eStartAdvice, APortHeldWhereTheLoopbackProbeCannotSeeIt) {
  // The database listens on every address; another program holds the port on
  // an outside address alone, where the loopback probe never looks: the
  // machine's, or one the test gives its own network namespace.
  std::string address = OutsideAddress();
  if (address.empty() && OwnNetworkNamespace()) {
    const ToolRun add =
        RunTool({"ip", "addr", "add", std::string(kNamespaceAddress) + "/32", "dev", "lo"});
    ASSERT_EQ(add.exitCode, 0) << add.err;
    addedAddress = true;
    address = kNamespaceAddress;
  }
  if (address.empty()) {
    GTEST_SKIP() << "no IPv4 address but loopback, and no network namespace of the test's own";
  }
  SetDbOption("bind-address", "0.0.0.0");
  heldFd = ::socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(heldFd, 0);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(static_cast<uint16_t>(dbPort));
  ASSERT_EQ(::inet_pton(AF_INET, address.c_str(), &sa.sin_addr), 1);
  ASSERT_EQ(::bind(heldFd, reinterpret_cast<sockaddr*>(&sa), sizeof sa), 0);
  ASSERT_EQ(::listen(heldFd, 1), 0);
  ToolRun start = Qxctl("start");
  ExpectFailedWithAdvice(start, "建议：数据库服务器的端口已被其他程序占用。");
}

TEST_F(E2eStartAdvice, AReadOnlyDataFolderIsSaidToBeUnwritable) {
  ASSERT_NO_FATAL_FAILURE(StartAndStopOnce());
  lockedFolder = Path("mysql/data");
  // The superuser writes through modes; an immutable folder stops it too.
  ToolRun locked = ::geteuid() == 0 ? RunTool({"chattr", "+i", lockedFolder})
                                    : RunTool({"chmod", "0555", lockedFolder});
  if (locked.exitCode != 0)
    GTEST_SKIP() << "the data folder cannot be made read-only: " << locked.err;
  ToolRun start = Qxctl("start");
  ExpectFailedWithAdvice(start, "建议：数据库服务器无法写入它的数据文件夹。");
}

TEST_F(E2eStartAdvice, ADamagedAriaControlFileAsksForRecovery) {
  ASSERT_NO_FATAL_FAILURE(StartAndStopOnce());
  WriteText("mysql/data/aria_log_control", "this is no aria control file, not at all");
  ToolRun start = Qxctl("start");
  ExpectFailedWithAdvice(start, "建议：数据表或日志文件已损坏，需要恢复。");
  EXPECT_NE(start.out.find("when trying to use aria control file"), std::string::npos) << start.out;
}

}  // namespace
}  // namespace qx::test
