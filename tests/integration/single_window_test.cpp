// The window program started twice on one installation of the stand-in
// world: the second start brings the first forward and ends, qxctl is turned
// away meanwhile, and a window that died leaves nothing that stops the next.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <thread>

#include "flows/frontend_lock.h"
#include "winsim_fixture.h"

extern char** environ;

namespace qx::test {
namespace {

using Clock = std::chrono::steady_clock;

class SingleWindow : public WinsimTest {
 protected:
  WinsimOptions Options() const override {
    WinsimOptions o;
#if defined(QX_GUI_PROGRAM) && defined(QX_QXCTL)
    o.programs = {QX_GUI_PROGRAM, QX_QXCTL};
#endif
    return o;
  }
  void SetUp() override {
#if !defined(QX_GUI_PROGRAM) || !defined(QX_QXCTL)
    GTEST_SKIP() << "the window program or qxctl is not built";
#else
    if (!std::filesystem::exists(QX_GUI_PROGRAM)) GTEST_SKIP() << "the window program is not built";
#endif
    WinsimTest::SetUp();
    // The window's channel is a socket in the user's private folder in the
    // temporary folder: the test's own (no XDG_RUNTIME_DIR reaches the window).
    tmp = root + "tmp";
    std::filesystem::create_directories(tmp);
    channelFolder = tmp + "/quorix-" + std::to_string(::geteuid());
    socketPath = channelFolder + "/" + FrontEndChannelName(root + "runner/");
  }
  void TearDown() override {
    for (pid_t pid : windows_) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
    WinsimTest::TearDown();
  }

  // Starts the installation's window offscreen; its output goes to a log.
  pid_t StartWindow() {
    // A sanitizer build of the window would report Qt's allocations at exit
    // as leaks and change the exit code this test reads.
    std::vector<std::string> env = {"QT_QPA_PLATFORM=offscreen", "TMPDIR=" + tmp,
                                    "ASAN_OPTIONS=detect_leaks=0"};
    for (char** e = environ; *e; ++e) {
      const std::string entry = *e;
      const std::string name = entry.substr(0, entry.find('='));
      if (name != "QT_QPA_PLATFORM" && name != "TMPDIR" && name != "ASAN_OPTIONS" &&
          name != "XDG_RUNTIME_DIR")
        env.push_back(entry);
    }
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    const std::string program = root + "QuorixRunner";
    const std::string log = root + "window" + std::to_string(windows_.size()) + ".log";
    char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&fa, 1, 2);
    pid_t pid = -1;
    const int rc = ::posix_spawn(&pid, program.c_str(), &fa, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&fa);
    EXPECT_EQ(rc, 0) << "cannot start " << program;
    if (rc == 0) windows_.push_back(pid);
    return rc == 0 ? pid : -1;
  }
  // The exit code, or -1 while it still runs after timeoutMs.
  int WaitExit(pid_t pid, int timeoutMs) {
    const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
      int status = 0;
      if (::waitpid(pid, &status, WNOHANG) == pid) {
        std::erase(windows_, pid);
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      if (Clock::now() >= end) return -1;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  // True once a window accepts connections on the installation's channel.
  bool Listening(int timeoutMs) {
    const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, socketPath.c_str(), sizeof addr.sun_path - 1);
    do {
      const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
      const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
      ::close(fd);
      if (ok) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    } while (Clock::now() < end);
    return false;
  }
  std::string Log(size_t n) {
    return ReadText("window" + std::to_string(n) + ".log");
  }

  std::string tmp, channelFolder, socketPath;

 private:
  std::vector<pid_t> windows_;
};

TEST_F(SingleWindow, ASecondStartRaisesTheFirstAndEnds) {
  const pid_t first = StartWindow();
  ASSERT_TRUE(Listening(30000)) << Log(0);
  EXPECT_EQ(ReadText("runner/.qxlock"), std::to_string(first) + " window\n");
  // Only this user reaches the channel.
  struct stat st {};
  ASSERT_EQ(::lstat(channelFolder.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_mode & 07777, 0700u);
  ASSERT_EQ(::lstat(socketPath.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 077, 0u);

  const auto started = Clock::now();
  const pid_t second = StartWindow();
  EXPECT_EQ(WaitExit(second, 10000), 0) << Log(1);
  EXPECT_LT(Clock::now() - started, std::chrono::seconds(5));
  EXPECT_EQ(WaitExit(first, 0), -1) << "the first window ended:\n" << Log(0);
  EXPECT_EQ(ReadText("runner/.qxlock"), std::to_string(first) + " window\n");

  // qxctl keeps its clear refusal while the window works on the installation.
  ToolRun stop = RunTool({"env", "QXCTL_NO_WAIT=1", root + "qxctl", "stop"});
  EXPECT_EQ(stop.exitCode, 1);
  EXPECT_NE(stop.err.find("另一个控制面板（进程 " + std::to_string(first) + "）"),
            std::string::npos)
      << stop.err;

  // A window killed outright leaves its lock and its socket behind; the next
  // start takes both over, and a start after it finds it.
  ::kill(first, SIGKILL);
  EXPECT_EQ(WaitExit(first, 5000), 128 + SIGKILL);
  ASSERT_TRUE(std::filesystem::exists(socketPath));
  const pid_t third = StartWindow();
  const auto until = Clock::now() + std::chrono::seconds(30);
  while (ReadText("runner/.qxlock") != std::to_string(third) + " window\n" && Clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_TRUE(Listening(30000)) << Log(2);
  EXPECT_EQ(WaitExit(StartWindow(), 10000), 0) << Log(3);
  EXPECT_EQ(WaitExit(third, 0), -1) << Log(2);

  ::kill(third, SIGTERM);
  EXPECT_NE(WaitExit(third, 5000), -1);
}

}  // namespace
}  // namespace qx::test
