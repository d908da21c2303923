// Whole start, stop and uninstall sequences on the real platform against the
// stand-in Windows world, with waits that cost nothing.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>

#include "base/inifile.h"
#include "config/layout.h"
#include "config/user_settings.h"
#include "flows/sequences.h"
#include "services/service_control.h"
#include "winsim_fixture.h"

namespace qx::test {
namespace {

// These tests drive whole sequences through rt, then judge them by the command log, the services'
// states and ports, and the panel text. No test here empties the command log, so a count covers
// everything since the test began, while the panel can be cleared between steps.
class ServicesSequences : public LaidOutWinsimTest {
 protected:
  // Compares whole command lines, so a command with one extra argument is not counted.
  int Count(const std::string& commandLine) const {
    const auto log = CommandLog();
    return static_cast<int>(std::count(log.begin(), log.end(), commandLine));
  }
  // Matches a fragment anywhere in a command, so a false result rules out queries on that name as
  // well as starts and installs.
  bool Mentioned(const std::string& word) const {
    for (const auto& c : CommandLog())
      if (c.find(word) != std::string::npos) return true;
    return false;
  }
  bool PanelHas(const std::string& line) const {
    const auto lines = ui.PanelLines();
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }
  std::string Port(int p) const { return std::to_string(p); }
};

TEST_F(ServicesSequences, FirstStartInstallsAndStartsBothThenASecondStartRestartsThem) {
  ASSERT_TRUE(StartServices(*rt)) << ui.panel;
  EXPECT_EQ(ServiceState("apacheqx"), "RUNNING");
  EXPECT_EQ(ServiceState("mysqlqx"), "RUNNING");
  EXPECT_TRUE(PortListening(webPort));
  EXPECT_TRUE(PortListening(dbPort));
  EXPECT_NE(ServiceBinary("apacheqx").find(root + "apache/bin/httpd.exe"), std::string::npos);
  EXPECT_TRUE(PanelHas("正在安装服务：apacheqx...成功安装服务。"));
  EXPECT_TRUE(PanelHas("成功启动服务，端口号为：" + Port(dbPort)));
  EXPECT_TRUE(PanelHas("你也可以直接在浏览器访问：http://127.0.0.1:" + Port(webPort) + "/" +
                       rt->records().configIni->ReadString("product/main", "")));
  // An install and a start for each: four waits, none of them real.
  EXPECT_EQ(platform.sleeps, (std::vector<int>{3000, 3000, 3000, 3000}));

  // Cleared so that the stop lines below can only come from the second start. The command log
  // stays, which is why net start apacheqx is expected twice: once per start.
  ui.panel.clear();
  platform.sleeps.clear();
  ASSERT_TRUE(StartServices(*rt)) << ui.panel;
  EXPECT_TRUE(PanelHas("正在停止服务：apacheqx...服务已停止。"));
  EXPECT_TRUE(PanelHas("正在停止服务：mysqlqx...服务已停止。"));
  EXPECT_EQ(Count("net start apacheqx"), 2);
  EXPECT_EQ(ServiceState("mysqlqx"), "RUNNING");
  EXPECT_TRUE(PortListening(webPort));
}

class BusyWebPort : public ServicesSequences {
 protected:
  WinsimOptions Options() const override {
    WinsimOptions o;
    o.userConfigJson = R"({"AutoChangePort": true})";
    return o;
  }
};

// The expected port is worked out at run time, because which ports are free depends on the
// machine.
TEST_F(BusyWebPort, AutomaticChangeTakesTheFirstFreePortFrom80AndRewritesHttpdConf) {
  if (!MayListenOnLowPorts()) GTEST_SKIP() << "ports below 1024 need root";

  HoldPort(webPort);
  // Must run before the start: afterwards the web server itself listens on the chosen port and the
  // loop would step past it. With 80 and 81 taken and 82 free, it ends at 82.
  int expected = 80;
  while (expected == webPort || PortListening(expected)) ++expected;

  ASSERT_TRUE(StartServices(*rt)) << ui.panel;
  EXPECT_EQ(rt->records().apache.Port, expected);
  EXPECT_EQ(rt->records().userConfig.ApachePort, expected);
  // The line breaks on both sides pin the whole directive: a search for port 81 is not satisfied
  // by Listen 8100 or by a commented-out line.
  EXPECT_NE(ReadText("apache/conf/httpd.conf").find("\r\nListen " + Port(expected) + "\r\n"),
            std::string::npos);
  // The attempt line keeps the old port; only the outcome line names the new one.
  EXPECT_TRUE(PanelHas("正在启动服务：apacheqx(P" + Port(webPort) + ")...更换端口..."));
  EXPECT_TRUE(PanelHas("成功启动服务，端口号为：" + Port(expected)));
  // The holder is this test process, found through the system's socket tables.
  const std::string owner = "端口" + Port(webPort) + "已被占用：";
  bool named = false;
  for (const auto& l : ui.PanelLines())
    if (l.rfind(owner, 0) == 0 && l.find(std::to_string(::getpid())) != std::string::npos)
      named = true;
  EXPECT_TRUE(named) << ui.panel;
}

// The web server comes first, and its second failure ends the sequence before any command names
// the database, so that service is never installed.
TEST_F(ServicesSequences, AFailingWebServerIsTriedTwiceAndTheDatabaseLeftAlone) {
  StageFault("start_fails", "apacheqx");
  EXPECT_FALSE(StartServices(*rt));
  EXPECT_EQ(Count("net start apacheqx"), 2);
  EXPECT_FALSE(Mentioned("mysqlqx"));
  EXPECT_EQ(ServiceState("mysqlqx"), "MISSING");
  EXPECT_TRUE(PanelHas("再次尝试启动服务：apacheqx(P" + Port(webPort) +
                       ")...端口:" + Port(webPort) + "...失败。"));
  EXPECT_EQ(ui.PanelLines().back(), "启动失败，请稍后重试。");
}

// A start is judged by whether the service stays up, so this one is tried again like a plain
// failure. The web server started before it is left running, not rolled back.
TEST_F(ServicesSequences, AServiceThatStopsRightAfterItsStartIsAFailure) {
  StageFault("start_then_stops", "mysqlqx");
  EXPECT_FALSE(StartServices(*rt));
  EXPECT_EQ(ServiceState("apacheqx"), "RUNNING");
  EXPECT_EQ(Count("net start mysqlqx"), 2);
}

TEST_F(ServicesSequences, AServiceFromAnotherFolderIsReinstalledOnlyAfterYes) {
  const std::string foreign = "/opt/other_stack/apache/bin/httpd.exe -k runservice";
  RegisterService("apacheqx", foreign);
  // No answer is queued here, which counts as No: the start fails and the foreign registration
  // stays as it was.
  EXPECT_FALSE(StartServices(*rt));
  EXPECT_EQ(ui.questions.size(), 2u);  // once per attempt
  EXPECT_EQ(ServiceBinary("apacheqx"), foreign);
  EXPECT_FALSE(Mentioned("sc delete"));

  ui.answers = {true};
  ui.questions.clear();
  ASSERT_TRUE(StartServices(*rt)) << ui.panel;
  // One question is enough this time, since the reinstall after Yes lets the first attempt
  // succeed.
  EXPECT_EQ(ui.questions.size(), 1u);
  EXPECT_NE(ServiceBinary("apacheqx").find(root + "apache/bin/httpd.exe"), std::string::npos);
  EXPECT_EQ(ServiceState("apacheqx"), "RUNNING");
}

// The database is registered and started by hand, so the web service stays missing. That gap does
// not make the stop fail.
TEST_F(ServicesSequences, StopAllWithTheWebServiceMissingStillStopsTheDatabase) {
  WriteServerConfigs(webPort, dbPort);
  RegisterService("mysqlqx", MysqlBinaryPath());
  ASSERT_EQ(RunTool({"net", "start", "mysqlqx"}).exitCode, 0);
  ASSERT_TRUE(PortListening(dbPort));

  EXPECT_TRUE(StopServices(*rt));
  EXPECT_TRUE(PanelHas("正在停止服务：apacheqx...服务没有安装。"));
  EXPECT_TRUE(PanelHas("正在停止服务：mysqlqx...服务已停止。"));
  EXPECT_EQ(ServiceState("mysqlqx"), "STOPPED");
  EXPECT_FALSE(PortListening(dbPort));
}

TEST_F(ServicesSequences, AHungNetStopEndsAtTheBoundAndTheStopGoesOn) {
  ASSERT_TRUE(StartServices(*rt)) << ui.panel;
  // net stop does its work and then never ends; the bound ends it and the
  // sequence carries on with what the status query finds.
  StageFault("hang", "", "net stop apacheqx");
  // This limit is where the notice gets its figure: 10000 ms is shown as 10 seconds.
  rt->CommandTimeoutMs = 10000;
  ui.panel.clear();
  StopServices(*rt);
  // The notice comes after the line the stop was writing, which its outcome ends.
  const auto lines = ui.PanelLines();
  const auto stopLine =
      std::find(lines.begin(), lines.end(), "正在停止服务：apacheqx...服务已停止。");
  // Both checks must precede stopLine[1]: the first makes stopLine + 1 valid, the second makes
  // sure a line follows.
  ASSERT_NE(stopLine, lines.end()) << ui.panel;
  ASSERT_NE(stopLine + 1, lines.end()) << ui.panel;
  EXPECT_EQ(stopLine[1], "命令在 10 秒内没有结束，已被终止：net stop apacheqx") << ui.panel;
  EXPECT_EQ(Count("net stop mysqlqx"), 1);
  EXPECT_EQ(ServiceState("apacheqx"), "STOPPED");
  EXPECT_EQ(ServiceState("mysqlqx"), "STOPPED");
}

// The delete is tried twice, then given up, and the database is still uninstalled. The result is
// true even though the web service remains registered, so true does not mean that both are gone.
TEST_F(ServicesSequences, UninstallRetriesADeleteThatLeavesTheServiceMarked) {
  ASSERT_TRUE(StartServices(*rt)) << ui.panel;
  StageFault("delete_marked", "apacheqx");
  ui.panel.clear();
  EXPECT_TRUE(UninstallServices(*rt));  // the database's outcome
  EXPECT_EQ(Count("sc delete apacheqx"), 2);
  // STOPPED rather than RUNNING: the service was stopped even though its delete did not go
  // through.
  EXPECT_EQ(ServiceState("apacheqx"), "STOPPED");
  EXPECT_EQ(ServiceState("mysqlqx"), "MISSING");
  EXPECT_TRUE(PanelHas("正在卸载服务：apacheqx...无法卸载服务，请重试。"));
  EXPECT_EQ(ui.PanelLines().back(), "正在卸载服务：mysqlqx...成功卸载。");
  EXPECT_FALSE(PortListening(dbPort));
}

}  // namespace
}  // namespace qx::test
