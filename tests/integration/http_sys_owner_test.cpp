// The registrations behind a port that "System" holds, read through the
// stand-in netsh on the real platform: the command line the panel runs, the
// shape the tool prints, and the lines the panel then shows.
#include <gtest/gtest.h>

#include <fstream>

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

}  // namespace
}  // namespace qx::test
