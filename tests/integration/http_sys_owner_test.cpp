// The registrations behind a port that "System" holds, read through the
// stand-in netsh on the real platform: the command line the panel runs, the
// shape the tool prints, and the lines the panel then shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "flows/sequences.h"
#include "services/port_change.h"
#include "winsim_fixture.h"

namespace qx::test {
namespace {

// The real platform, except that port 80 belongs to the kernel's process, as
// Windows' listener table tells it when http.sys holds the port, and 8080 to
// an ordinary program.
class HttpSysPortPlatform : public ZeroSleepPlatform {
 public:
  std::string DescribePortOwner(int port) override {
    if (port == 80) return "System (pid 4)";
    return port == 8080 ? "httpd.exe (pid 77)" : std::string();
  }
};

class HttpSysOwnerWorld : public WinsimTest {
 protected:
  void Queues(const std::string& lines) {
    std::ofstream(stateDir + "/http_queues", std::ios::binary) << lines;
  }
  HttpSysPortPlatform httpPlatform;
  Runtime httpRt{httpPlatform, ui};
};

TEST_F(HttpSysOwnerWorld, TheServicesBehindSystemAreReadFromNetsh) {
  Queues(
      "DefaultAppPool 2212 5820 HTTP://*:80/\n"
      "- - 3104 HTTP://+:80/MSDEPLOYAGENTSERVICE/\n"
      "- - 4476 HTTP://+:80/REPORTSERVER/ HTTP://+:80/REPORTS/\n"
      "- - 1388 HTTP://+:5985/WSMAN/\n");
  PrintPortOwner(httpRt, 80);
  EXPECT_EQ(ui.PanelLines(),
            (std::vector<std::string>{
                "", "端口80已被占用：System (pid 4)",
                "端口80由 Windows 的 HTTP 服务（System）代为监听，注册在其上的是：W3SVC (World "
                "Wide Web Publishing Service, pid 5820), MsDepSvc (Web Deployment Agent Service, "
                "pid 3104), ReportServer (SQL Server Reporting Services, pid 4476)",
                "建议：停止服务 W3SVC, MsDepSvc, ReportServer"
                "（在“服务”中停止它，并把启动类型改为手动），然后再启动。"}));
  EXPECT_EQ(CommandLog(), std::vector<std::string>{"netsh http show servicestate view=requestq"});
}

TEST_F(HttpSysOwnerWorld, NothingRegisteredOnThePortIsSaidSo) {
  Queues("- - 1388 HTTP://+:5985/WSMAN/\n");
  PrintPortOwner(httpRt, 80);
  ASSERT_EQ(ui.PanelLines().size(), 3u);
  EXPECT_EQ(ui.PanelLines()[2],
            "端口80由 System（Windows 内核）占用，通常是 Windows 的 HTTP 服务，但查不到它的注册者。"
            "请以管理员身份运行 netsh http show servicestate 查看。");
  // A port another program holds is that program's: netsh is not asked.
  PrintPortOwner(httpRt, 8080);
  EXPECT_EQ(ui.PanelLines().back(), "端口8080已被占用：httpd.exe (pid 77)");
  EXPECT_EQ(CommandLog().size(), 1u);
}

// A start-all with the web port held by "System" for IIS: the lines about the
// holder come once, below the sequence's outcome, and netsh runs once.
class SystemHoldsTheWebPort : public LaidOutWinsimTest {
 protected:
  void SetUp() override {
    LaidOutWinsimTest::SetUp();
    if (HasFatalFailure()) return;
    HoldPort(webPort);
    platform.portOwners[webPort] = "System (pid 4)";
    std::ofstream(stateDir + "/http_queues", std::ios::binary)
        << "DefaultAppPool 2212 5820 HTTP://*:" << webPort << "/\n";
  }
  // The panel from the web server's first attempt on.
  std::vector<std::string> FromFirstAttempt() const {
    const auto l = ui.PanelLines();
    auto it = std::find_if(l.begin(), l.end(), [](const std::string& s) {
      return s.rfind("正在启动服务：apacheqx", 0) == 0;
    });
    return {it, l.end()};
  }
  int NetshRuns() const {
    const auto log = CommandLog();
    return static_cast<int>(
        std::count(log.begin(), log.end(), "netsh http show servicestate view=requestq"));
  }
  std::string HolderLine() const { return "端口" + Port() + "已被占用：System (pid 4)"; }
  std::string RegistrationLine() const {
    return "端口" + Port() +
           "由 Windows 的 HTTP 服务（System）代为监听，注册在其上的是：W3SVC (World Wide Web "
           "Publishing Service, pid 5820)";
  }
  std::string Port() const { return std::to_string(webPort); }
};

TEST_F(SystemHoldsTheWebPort, AStartThatFailsOnItTellsTheHolderOnceBelowTheOutcome) {
  EXPECT_FALSE(StartServices(*rt));
  EXPECT_EQ(FromFirstAttempt(),
            (std::vector<std::string>{
                "正在启动服务：apacheqx(P" + Port() + ")...端口:" + Port() + "...失败。",
                "再次尝试启动服务：apacheqx(P" + Port() + ")...端口:" + Port() + "...失败。",
                "启动失败，请稍后重试。", HolderLine(), RegistrationLine(),
                "建议：停止服务 W3SVC（在“服务”中停止它，并把启动类型改为手动），然后再启动。"}))
      << ui.panel;
  EXPECT_EQ(NetshRuns(), 1);
}

TEST_F(SystemHoldsTheWebPort, AServerMovedOffItIsToldWhereItRunsNotToStartAgain) {
  if (!MayListenOnLowPorts()) GTEST_SKIP() << "ports below 1024 need root";
  rt->records().userConfig.AutoChangePort = true;

  ASSERT_TRUE(StartServices(*rt)) << ui.panel;
  const std::string now = std::to_string(rt->records().apache.Port);
  ASSERT_NE(now, Port());
  const auto lines = FromFirstAttempt();
  ASSERT_GE(lines.size(), 2u);
  // The attempt and its outcome stand together, as without a holder.
  EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 2),
            (std::vector<std::string>{"正在启动服务：apacheqx(P" + Port() + ")...更换端口...",
                                      "成功启动服务，端口号为：" + now}));
  const auto address = std::find_if(lines.begin(), lines.end(), [](const std::string& s) {
    return s.rfind("你也可以直接在浏览器访问：", 0) == 0;
  });
  ASSERT_NE(address, lines.end()) << ui.panel;
  const std::vector<std::string> below(address + 1, lines.end());
  EXPECT_EQ(below, (std::vector<std::string>{
                       HolderLine(), RegistrationLine(),
                       "apacheqx 现在使用端口 " + now + "，因为端口 " + Port() + " 已被占用。"}))
      << ui.panel;
  EXPECT_EQ(NetshRuns(), 1);
}

}  // namespace
}  // namespace qx::test
