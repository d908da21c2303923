// qxctl watch against the stand-in world: a change made from outside (net
// stop, net start, another front end) shows as a line within seconds, the
// watch holds no lock that would keep another front end out, and it ends with
// 0 on time or on Ctrl+C.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "winsim_fixture.h"

extern char** environ;

namespace qx::test {
namespace {

using WatchClock = std::chrono::steady_clock;

class QxctlWatch : public QxctlWinsimTest {
 protected:
  void SetUp() override {
    QxctlWinsimTest::SetUp();
    if (IsSkipped()) return;
    outPath_ = stateDir + "/watch.out";
  }
  void TearDown() override {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    WinsimTest::TearDown();
  }

  // qxctl from the installation's folder, its output into a file as it comes.
  void StartWatch(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {root + "qxctl", "watch"};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> cargv;
    for (auto& a : argv) cargv.push_back(a.data());
    cargv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    ASSERT_EQ(posix_spawn(&pid_, cargv[0], &actions, nullptr, cargv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
  }
  std::string Output() const {
    std::ifstream in(outPath_, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // True once the output holds `text`, within `seconds`.
  bool Shows(const std::string& text, double seconds) const {
    const auto end = WatchClock::now() + std::chrono::duration<double>(seconds);
    while (Output().find(text) == std::string::npos) {
      if (WatchClock::now() > end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
  }
  // The watch's exit code once it has ended (-1: killed by a signal), within `seconds`.
  int Ended(double seconds) {
    const auto end = WatchClock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
      if (WatchClock::now() > end) return -2;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  static std::string PortText(int port) { return " (端口 " + std::to_string(port) + ")"; }
  // The lines without the time in front ("12:03:05 "), which each must have.
  std::vector<std::string> Bodies() const {
    std::istringstream lines(Output());
    std::string line;
    std::vector<std::string> bodies;
    while (std::getline(lines, line)) {
      EXPECT_TRUE(line.size() > 9 && line[2] == ':' && line[5] == ':' && line[8] == ' ') << line;
      bodies.push_back(line.size() > 9 ? line.substr(9) : line);
    }
    return bodies;
  }
  pid_t pid_ = -1;
  std::string outPath_;
};

TEST_F(QxctlWatch, ChangesMadeFromOutsideShowWithinFiveSeconds) {
  ASSERT_EQ(Qx({"start"}).exitCode, 0);
  StartWatch({"--seconds", "60"});
  ASSERT_TRUE(Shows("mysqlqx: 运行中" + PortText(dbPort) + "\n", 10)) << Output();
  EXPECT_NE(Output().find("apacheqx: 运行中" + PortText(webPort) + "\n"), std::string::npos);

  ToolRun stop = RunTool({"net", "stop", "apacheqx"});
  ASSERT_EQ(stop.exitCode, 0) << stop.out << stop.err;
  EXPECT_TRUE(Shows(" apacheqx 的状态已变为：已停止\n", 5)) << Output();
  ToolRun start = RunTool({"net", "start", "apacheqx"});
  ASSERT_EQ(start.exitCode, 0) << start.out << start.err;
  EXPECT_TRUE(Shows(" apacheqx 的状态已变为：运行中\n", 5)) << Output();

  // Another front end works meanwhile: the watch holds no lock.
  ToolRun qxStop = Qx({"stop"});
  EXPECT_EQ(qxStop.exitCode, 0) << qxStop.out << qxStop.err;
  EXPECT_TRUE(Shows(" mysqlqx 的状态已变为：已停止\n", 5)) << Output();

  // Ctrl+C ends it, with 0.
  ::kill(pid_, SIGINT);
  EXPECT_EQ(Ended(3), 0);
  // One line for each change, and nothing repeated.
  const std::vector<std::string> wanted = {
      "apacheqx: 运行中" + PortText(webPort), "mysqlqx: 运行中" + PortText(dbPort),
      "apacheqx 的状态已变为：已停止",        "apacheqx 的状态已变为：运行中",
      "apacheqx 的状态已变为：已停止",        "mysqlqx 的状态已变为：已停止"};
  EXPECT_EQ(Bodies(), wanted) << Output();
}

TEST_F(QxctlWatch, EndsWithZeroWhenItsSecondsHavePassed) {
  const auto started = WatchClock::now();
  StartWatch({"--seconds", "2"});
  EXPECT_EQ(Ended(15), 0) << Output();
  const double took = std::chrono::duration<double>(WatchClock::now() - started).count();
  EXPECT_GE(took, 2.0);
  EXPECT_EQ(Bodies(), (std::vector<std::string>{"apacheqx: 未安装" + PortText(webPort),
                                                "mysqlqx: 未安装" + PortText(dbPort)}));
  // Never taken: a front end that took the lock leaves its file behind,
  // emptied, which reads as "" just as no file does.
  EXPECT_FALSE(std::filesystem::exists(Path("runner/.qxlock")));
  // It only looks: sc queries, besides the architecture probe that reading
  // the settings runs once, as for status.
  for (const auto& c : CommandLog())
    EXPECT_TRUE(c.rfind("sc query ", 0) == 0 || c.find("check_os.bat") != std::string::npos) << c;
}

}  // namespace
}  // namespace qx::test
