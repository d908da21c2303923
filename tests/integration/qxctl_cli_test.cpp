// qxctl, the headless front end, run as a user would run it on an
// installation of the stand-in world.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <map>

#include "platform/file_lock.h"
#include "winsim_fixture.h"

namespace qx::test {
namespace {

namespace fs = std::filesystem;

class Qxctl : public QxctlWinsimTest {
 protected:
  // Or the build's own qxctl, pointed at the installation with --root.
  ToolRun Qx(const std::vector<std::string>& args, bool fromOwnFolder = true) {
    if (fromOwnFolder) return QxctlWinsimTest::Qx(args);
    std::vector<std::string> argv = {"env", "QXCTL_NO_WAIT=1", QxctlInBuild(), "--root", root};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunTool(argv);
  }
  static std::string QxctlInBuild() {
#ifdef QX_QXCTL
    return QX_QXCTL;
#else
    return "";
#endif
  }
  // Every file of the installation but the stand-ins' own bookkeeping.
  std::map<std::string, std::pair<std::string, fs::file_time_type>> Snapshot() const {
    std::map<std::string, std::pair<std::string, fs::file_time_type>> files;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
      const std::string p = e.path().string();
      if (!e.is_regular_file() || p.rfind(root + "winsim/", 0) == 0) continue;
      files[p] = {ReadText(p.substr(root.size())), e.last_write_time()};
    }
    return files;
  }
};

TEST_F(Qxctl, StatusReportsAndWritesNothing) {
  WriteText("runner/config.user.json", ReadText("runner/config.user.json"));
  const auto before = Snapshot();
  ToolRun r = Qx({"status"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  // "failed" is the query's word for "not installed": a person reads the window's word.
  EXPECT_EQ(r.out, "apacheqx: 未安装 (端口 " + std::to_string(webPort) +
                       ")\nmysqlqx: 未安装 (端口 " + std::to_string(dbPort) + ")\n");
  EXPECT_EQ(Snapshot(), before);
  for (const auto& c : CommandLog()) {
    EXPECT_EQ(c.find("net "), std::string::npos) << c;
    EXPECT_EQ(c.find("install"), std::string::npos) << c;
  }
}

TEST_F(Qxctl, StartStopAndRestartFromAnotherFolderWithRoot) {
  ToolRun start = Qx({"start"}, false);
  ASSERT_EQ(start.exitCode, 0) << start.out << start.err;
  EXPECT_NE(start.out.find("\n成功启动服务，端口号为：" + std::to_string(dbPort) + "\n"),
            std::string::npos);
  EXPECT_EQ(start.out.find('\r'), std::string::npos);  // plain newlines only
  EXPECT_EQ(ServiceState("apacheqx"), "RUNNING");
  EXPECT_EQ(ServiceState("mysqlqx"), "RUNNING");
  EXPECT_NE(ServiceBinary("apacheqx").find(root + "apache/bin/httpd.exe"), std::string::npos);

  ToolRun status = Qx({"status"});
  EXPECT_NE(status.out.find("apacheqx: 运行中"), std::string::npos) << status.out;

  ToolRun restart = Qx({"restart"});
  EXPECT_EQ(restart.exitCode, 0) << restart.out << restart.err;
  EXPECT_TRUE(PortListening(webPort));
  // The start-up comes first, on a fresh context: its first line has no title,
  // and the stop follows it.
  EXPECT_EQ(restart.out.rfind("\n控制面板 2.0.7\n", 0), 0u) << restart.out;
  EXPECT_LT(restart.out.find("当前目录："), restart.out.find("正在停止服务：apacheqx"));

  ToolRun stop = Qx({"stop"});
  EXPECT_EQ(stop.exitCode, 0) << stop.err;
  EXPECT_NE(stop.out.find("正在停止服务：mysqlqx...服务已停止。"), std::string::npos);
  EXPECT_EQ(ServiceState("apacheqx"), "STOPPED");
  EXPECT_EQ(ServiceState("mysqlqx"), "STOPPED");
  EXPECT_EQ(ReadText("runner/.qxlock"), "");  // released on the way out, naming nobody

  ToolRun uninstall = Qx({"uninstall"});
  EXPECT_EQ(uninstall.exitCode, 0) << uninstall.err;
  EXPECT_EQ(ServiceState("apacheqx"), "MISSING");
  EXPECT_EQ(ServiceState("mysqlqx"), "MISSING");
}

TEST_F(Qxctl, FailuresExitWithOne) {
  StageFault("start_fails", "apacheqx");
  ToolRun start = Qx({"start"});
  EXPECT_EQ(start.exitCode, 1);
  EXPECT_NE(start.out.find("启动失败，请稍后重试。"), std::string::npos);

  ToolRun bad = Qx({"launch"});
  EXPECT_EQ(bad.exitCode, 1);
  EXPECT_NE(bad.err.find("unknown command: launch"), std::string::npos);
  EXPECT_NE(bad.err.find("usage: qxctl"), std::string::npos);
}

TEST_F(Qxctl, QuestionsAreAnsweredNoUnlessYesIsGiven) {
  RegisterService("apacheqx", "/opt/other_stack/apache/bin/httpd.exe -k runservice");
  ToolRun no = Qx({"start"});
  EXPECT_EQ(no.exitCode, 1);
  EXPECT_NE(no.out.find("? 服务安装路径不正确。是否重新安装？ -> No\n"), std::string::npos)
      << no.out;
  EXPECT_EQ(ServiceBinary("apacheqx"), "/opt/other_stack/apache/bin/httpd.exe -k runservice");

  ToolRun yes = Qx({"--yes", "start"});
  EXPECT_EQ(yes.exitCode, 0) << yes.out << yes.err;
  EXPECT_NE(yes.out.find("-> Yes\n"), std::string::npos);
  EXPECT_EQ(ServiceState("apacheqx"), "RUNNING");
}

TEST_F(Qxctl, OnlyOneFrontEndWorksOnAnInstallation) {
  // This test process plays the front end that holds the lock.
  const std::string self = std::to_string(::getpid());
  FileLock held;
  ASSERT_EQ(held.TryTake(root + "runner/.qxlock"), FileLock::Take::Taken);
  ASSERT_TRUE(held.Rewrite(self + "\n"));
  for (const char* command : {"start", "stop", "uninstall"}) {
    ToolRun r = Qx({command});
    EXPECT_EQ(r.exitCode, 1) << command;
    EXPECT_NE(r.err.find("另一个控制面板（进程 " + self + "）"), std::string::npos) << r.err;
  }
  EXPECT_EQ(ReadText("runner/.qxlock"), self + "\n");
  for (const auto& c : CommandLog()) EXPECT_EQ(c.find("net "), std::string::npos) << c;
  // Looking is no work: status needs no lock.
  EXPECT_EQ(Qx({"status"}).exitCode, 0);

  // A lock whose holder is gone is free, whatever its text still says.
  held.Release();
  WriteText("runner/.qxlock", "999999999\n");
  ToolRun stop = Qx({"stop"});
  EXPECT_EQ(stop.exitCode, 0) << stop.err;
  EXPECT_EQ(ReadText("runner/.qxlock"), "");
}

TEST_F(Qxctl, AFolderWithoutAnInstallationIsSaidInOneLine) {
  const std::string empty = root + "not_an_installation";
  fs::create_directories(empty);
  for (const char* command : {"status", "start", "backup"}) {
    ToolRun r = RunTool({QxctlInBuild(), "--root", empty, command});
    EXPECT_EQ(r.exitCode, 1) << command;
    EXPECT_EQ(r.out, "") << command;
    EXPECT_EQ(r.err,
              "qxctl: no installation here (" + empty + "/runner/config.ini does not exist)\n")
        << command;
  }
}

TEST_F(Qxctl, LeftoversOfAKilledRunGoOnceTheLockIsHeld) {
  WriteText("runner/qxlogin-0123456789abcdef.cnf", "[client]\npassword=secret\n");
  WriteText("runner/config.user.json.qxtmp4242_0", "{");
  WriteText("apache/conf/httpd.conf.qxtmp4242_1", "half");
  WriteText("runner/keep.cnf", "not ours");
  // Looking is no work: status leaves them.
  ASSERT_EQ(Qx({"status"}).exitCode, 0);
  EXPECT_TRUE(fs::exists(root + "runner/qxlogin-0123456789abcdef.cnf"));

  ToolRun stop = Qx({"stop"});
  EXPECT_EQ(stop.exitCode, 0) << stop.out << stop.err;
  EXPECT_FALSE(fs::exists(root + "runner/qxlogin-0123456789abcdef.cnf"));
  EXPECT_FALSE(fs::exists(root + "runner/config.user.json.qxtmp4242_0"));
  EXPECT_FALSE(fs::exists(root + "apache/conf/httpd.conf.qxtmp4242_1"));
  EXPECT_TRUE(fs::exists(root + "runner/keep.cnf"));
}

}  // namespace
}  // namespace qx::test
