// Who is behind a port that "System" holds: netsh's request-queue view read
// into queues, the queues on the port named as services, and the lines that
// follow the busy-port line in the three languages.
#include "services/http_sys_owner.h"

#include <gtest/gtest.h>

#include "base/language.h"
#include "fakes/fake_ui.h"
#include "platform/files.h"
#include "platform/port_owner.h"
#include "services/port_change.h"
#include "support/service_world.h"

namespace qx::test {
namespace {

// "netsh http show servicestate view=requestq" on a Windows with IIS (two
// application pools), the Web Deployment Agent, a named Reporting Services
// instance, WinRM and an unnamed queue of a program of its own.
const char kHttpSysNetshSample[] =
    "\r\n"
    "Snapshot of HTTP service state (Request Queue View):\r\n"
    "-----------------------------------------------------\r\n"
    "\r\n"
    "Request queue name: DefaultAppPool\r\n"
    "    Version: 2.0\r\n"
    "    State: Active\r\n"
    "    Request queue 503 verbosity level: Limited\r\n"
    "    Max requests: 1000\r\n"
    "    Number of active processes attached: 1\r\n"
    "    Controller process ID: 2212\r\n"
    "    Process IDs:\r\n"
    "        5820\r\n"
    "    URL groups:\r\n"
    "    URL group ID: FB00000140000001\r\n"
    "        State: Active\r\n"
    "        Request queue name: DefaultAppPool\r\n"
    "        Properties:\r\n"
    "            Max bandwidth: inherited\r\n"
    "            Max connections: inherited\r\n"
    "            Timeouts:\r\n"
    "                Timeout values inherited\r\n"
    "            Number of registered URLs: 1\r\n"
    "            Registered URLs:\r\n"
    "                HTTP://*:80/\r\n"
    "\r\n"
    "Request queue name: Intranet\r\n"
    "    Version: 2.0\r\n"
    "    State: Active\r\n"
    "    Request queue 503 verbosity level: Limited\r\n"
    "    Max requests: 1000\r\n"
    "    Number of active processes attached: 0\r\n"
    "    Controller process ID: 2212\r\n"
    "    Process IDs:\r\n"
    "    URL groups:\r\n"
    "    URL group ID: FC00000140000002\r\n"
    "        State: Active\r\n"
    "        Request queue name: Intranet\r\n"
    "        Properties:\r\n"
    "            Number of registered URLs: 1\r\n"
    "            Registered URLs:\r\n"
    "                HTTP://INTRANET:80/\r\n"
    "\r\n"
    "Request queue name: Request queue is unnamed.\r\n"
    "    Version: 1.0\r\n"
    "    State: Active\r\n"
    "    Request queue 503 verbosity level: Basic\r\n"
    "    Max requests: 1000\r\n"
    "    Number of active processes attached: 1\r\n"
    "    Process IDs:\r\n"
    "        3104\r\n"
    "    URL groups:\r\n"
    "    URL group ID: FD00000140000001\r\n"
    "        State: Active\r\n"
    "        Request queue name: Request queue is unnamed.\r\n"
    "        Properties:\r\n"
    "            Number of registered URLs: 1\r\n"
    "            Registered URLs:\r\n"
    "                HTTP://+:80/MSDEPLOYAGENTSERVICE/\r\n"
    "\r\n"
    "Request queue name: Request queue is unnamed.\r\n"
    "    Version: 2.0\r\n"
    "    State: Active\r\n"
    "    Request queue 503 verbosity level: Basic\r\n"
    "    Max requests: 1000\r\n"
    "    Number of active processes attached: 1\r\n"
    "    Process IDs:\r\n"
    "        4476\r\n"
    "    URL groups:\r\n"
    "    URL group ID: FE00000140000001\r\n"
    "        State: Active\r\n"
    "        Request queue name: Request queue is unnamed.\r\n"
    "        Properties:\r\n"
    "            Number of registered URLs: 2\r\n"
    "            Registered URLs:\r\n"
    "                HTTP://+:80/REPORTS_SQLEXPRESS/\r\n"
    "                HTTP://+:80/REPORTSERVER_SQLEXPRESS/\r\n"
    "\r\n"
    "Request queue name: Request queue is unnamed.\r\n"
    "    Version: 2.0\r\n"
    "    State: Active\r\n"
    "    Request queue 503 verbosity level: Basic\r\n"
    "    Max requests: 1000\r\n"
    "    Number of active processes attached: 1\r\n"
    "    Process IDs:\r\n"
    "        1388\r\n"
    "    URL groups:\r\n"
    "    URL group ID: FF00000140000001\r\n"
    "        State: Active\r\n"
    "        Request queue name: Request queue is unnamed.\r\n"
    "        Properties:\r\n"
    "            Number of registered URLs: 2\r\n"
    "            Registered URLs:\r\n"
    "                HTTP://+:5985/WSMAN/\r\n"
    "                HTTP://+:47001/WSMAN/\r\n"
    "\r\n"
    "Request queue name: Request queue is unnamed.\r\n"
    "    Version: 2.0\r\n"
    "    State: Active\r\n"
    "    Request queue 503 verbosity level: Basic\r\n"
    "    Max requests: 1000\r\n"
    "    Number of active processes attached: 1\r\n"
    "    Process IDs:\r\n"
    "        7040\r\n"
    "    URL groups:\r\n"
    "    URL group ID: F900000140000001\r\n"
    "        State: Active\r\n"
    "        Request queue name: Request queue is unnamed.\r\n"
    "        Properties:\r\n"
    "            Number of registered URLs: 1\r\n"
    "            Registered URLs:\r\n"
    "                HTTP://LOCALHOST:8080/APP/\r\n"
    "\r\n";

// The view repeats "Request queue name:" with an indent inside each URL group, so the sample holds
// twelve such lines for six queues. The count of 6 proves that only the line at the left margin
// opens a queue.
TEST(HttpSysOwner, TheRequestQueueViewReadsIntoQueues) {
  const auto queues = ParseRequestQueues(SplitLines(std::string(kHttpSysNetshSample)));
  ASSERT_EQ(queues.size(), 6u);
  EXPECT_EQ(queues[0].name, "DefaultAppPool");
  // The controller is kept apart from the processes: 2212 stands on its own line of the first
  // block and must not show up among the pids, which hold 5820 alone.
  EXPECT_EQ(queues[0].controllerPid, 2212u);
  EXPECT_EQ(queues[0].pids, std::vector<uint32_t>{5820});
  EXPECT_EQ(queues[0].urls, std::vector<std::string>{"HTTP://*:80/"});
  // An application pool without a running worker has "Process IDs:" followed directly by "URL
  // groups:". The list stays empty, and nothing from the next section may slip into it.
  EXPECT_EQ(queues[1].pids, std::vector<uint32_t>{});
  // netsh prints the sentence "Request queue is unnamed." where a name would stand. It is read as
  // an empty name, so that it can never be shown or matched as a real one.
  EXPECT_EQ(queues[2].name, "");
  // A block without a "Controller process ID" line leaves the field at 0, which therefore means
  // that no controller was given.
  EXPECT_EQ(queues[2].controllerPid, 0u);
  EXPECT_EQ(queues[3].pids, std::vector<uint32_t>{4476});
  // Both URLs below one "Registered URLs:" heading are kept, in the order printed. Taking only the
  // first would lose ports for a queue such as the WinRM one, which registers two different ones.
  EXPECT_EQ(queues[3].urls, (std::vector<std::string>{"HTTP://+:80/REPORTS_SQLEXPRESS/",
                                                      "HTTP://+:80/REPORTSERVER_SQLEXPRESS/"}));
  // Nothing before the first queue, and no text at all, is a queue.
  EXPECT_TRUE(ParseRequestQueues({}).empty());
  // A number and a URL that look like queue details are dropped as long as no name line has opened
  // a queue. A parser that wrote to its last queue without checking would reach into an empty list
  // here.
  EXPECT_TRUE(ParseRequestQueues({"Snapshot of HTTP service state (Request Queue View):",
                                  "        1234", "    HTTP://+:80/"})
                  .empty());
}

// The port is the one written after the host, or the default of the scheme, 80 or 443, when none
// is written. The answer -1 stands for text that yields no usable port, so callers comparing it
// with a real port find no match.
TEST(HttpSysOwner, ARegisteredUrlNamesItsPort) {
  // The bracketed rows guard against splitting at the wrong colon: in "[::1]:81" only the colon
  // after the bracket starts a port, and "[::1]" has none and gives 80. 99999 lies above 65535,
  // and "8x" is not a number to its end, so both are refused instead of being cut to something
  // valid.
  const std::pair<const char*, int> cases[] = {
      {"HTTP://+:80/REPORTSERVER/", 80},
      {"http://*:8080/", 8080},
      {"HTTP://LOCALHOST/", 80},
      {"HTTPS://+:443/", 443},
      {"https://+/x/", 443},
      {"http://[::1]:81/", 81},
      {"http://[::1]/", 80},
      {"http://+:99999/", -1},
      {"http://+:8x/", -1},
      {"Registered URLs:", -1},
  };
  for (const auto& [url, port] : cases) EXPECT_EQ(RegisteredUrlPort(url), port) << url;
}

// Runs the parsed sample through the port filter and the naming. The registered path tells the
// service: MSDEPLOYAGENTSERVICE gives MsDepSvc, and the ending of REPORTS_SQLEXPRESS becomes the
// instance in ReportServer$SQLEXPRESS.
TEST(HttpSysOwner, TheQueuesOnThePortAreNamedAsTheServicesToStop) {
  const auto queues = ParseRequestQueues(SplitLines(std::string(kHttpSysNetshSample)));
  const auto on80 = RegistrationsOnPort(queues, 80);
  // Queues of one service are merged. DefaultAppPool brings 5820 and its controller 2212, Intranet
  // has only the same controller, so W3SVC appears once and 2212 is listed once. The two report
  // URLs share a queue and likewise make one entry.
  EXPECT_EQ(DescribeRegistrations(on80),
            "W3SVC (World Wide Web Publishing Service, pid 5820, pid 2212), "
            "MsDepSvc (Web Deployment Agent Service, pid 3104), "
            "ReportServer$SQLEXPRESS (SQL Server Reporting Services, pid 4476)");
  // The WinRM queue listens on 5985 and 47001. One matching URL is enough for the queue to count
  // as being on the port.
  EXPECT_EQ(DescribeRegistrations(RegistrationsOnPort(queues, 5985)),
            "WinRM (Windows Remote Management, pid 1388)");
  // A program of no known service is named by its process.
  EXPECT_EQ(DescribeRegistrations(RegistrationsOnPort(queues, 8080)), "pid 7040");
  // No URL of the sample names port 81, and the result is an empty list rather than an entry
  // without a name. The panel tests below rely on that case having its own message.
  EXPECT_TRUE(RegistrationsOnPort(queues, 81).empty());
}

// Gives PrintPortOwner a port 80 held by the System process and a netsh whose output each test can
// choose. The platform and the panel are declared before the runtime because members are built in
// that order and the runtime is constructed from both.
class HttpSysOwnerPanel : public ::testing::Test {
 protected:
  void SetUp() override {
    // The whole text matters, name and pid together: it is what makes the code go on to ask netsh.
    // The last test of this fixture shows near misses that do not.
    platform.owners[80] = "System (pid 4)";
    // The handler captures the fixture, not the text, so it reads the member when the command
    // runs. A test may therefore replace the output after SetUp and the next call sees it.
    platform.handler = [this](const ProcessRequest& req) {
      ProcessResult r;
      // The command line has to match to the letter. If the program's wording of it changes, the
      // sample is no longer delivered and the panel tests fail with the message for an unknown
      // holder.
      if (req.commandLine == "netsh http show servicestate view=requestq") {
        r.out = netsh;
        r.exitCode = 0;
      }
      return r;
    };
  }
  std::string netsh = kHttpSysNetshSample;
  OwnerAwarePlatform platform;
  FakeUi ui;
  Runtime rt{platform, ui};
};

// Compares the full panel text per language, so a missing, extra or reordered line fails as well.
// The advice repeats the service names without their pids, since a service is what the user stops.
TEST_F(HttpSysOwnerPanel, TheBusyLineIsFollowedByTheRegistrationsAndWhatToStop) {
  std::string source = __FILE__;  // <root>/tests/unit/services/<this file>
  // Each round cuts one path part: the file name, then services, unit and tests, which turns
  // /r/tests/unit/services/x.cpp into /r. Moving this file to another depth means changing the 4,
  // and the compiler must be given a path that has a folder before tests.
  for (int i = 0; i < 4; ++i) source = source.substr(0, source.find_last_of("/\\"));
  // The first expected line is empty because the printed text begins with a line break, meant to
  // follow whatever the panel already shows.
  const struct {
    const char* code;
    std::vector<std::string> lines;
  } cases[] = {
      {"zh_cn",
       {"", "端口80已被占用：System (pid 4)",
        "端口80由 Windows 的 HTTP 服务（System）代为监听，注册在其上的是：W3SVC (World Wide Web "
        "Publishing Service, pid 5820, pid 2212), MsDepSvc (Web Deployment Agent Service, pid "
        "3104), ReportServer$SQLEXPRESS (SQL Server Reporting Services, pid 4476)",
        "建议：停止服务 W3SVC, MsDepSvc, ReportServer$SQLEXPRESS"
        "（在“服务”中停止它，并把启动类型改为手动），然后再启动。"}},
      {"zh_tw",
       {"", "連接埠 80 已被佔用：System (pid 4)",
        "連接埠 80 由 Windows 的 HTTP 服務（System）代為監聽，註冊在其上的是：W3SVC (World Wide "
        "Web Publishing Service, pid 5820, pid 2212), MsDepSvc (Web Deployment Agent Service, pid "
        "3104), ReportServer$SQLEXPRESS (SQL Server Reporting Services, pid 4476)",
        "建議：停止服務 W3SVC, MsDepSvc, ReportServer$SQLEXPRESS"
        "（在「服務」中停止它，並把啟動類型改為手動），然後再啟動。"}},
      {"en",
       {"", "Port 80 is in use by: System (pid 4)",
        "Port 80 is held by Windows' HTTP service (System) on behalf of: W3SVC (World Wide Web "
        "Publishing Service, pid 5820, pid 2212), MsDepSvc (Web Deployment Agent Service, pid "
        "3104), ReportServer$SQLEXPRESS (SQL Server Reporting Services, pid 4476)",
        "Advice: stop the service W3SVC, MsDepSvc, ReportServer$SQLEXPRESS (in Services, stop it "
        "and set its startup type to Manual), then start again."}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    // The texts are loaded from the runner folder of the source tree, so rewording a message there
    // means changing the expected lines here too.
    LoadLanguage(rt, c.code, source + "/runner/");
    // The panel collects text across calls. Without clearing it, the second language would be
    // compared with both outputs.
    ui.panel.clear();
    PrintPortOwner(rt, 80);
    EXPECT_EQ(ui.PanelLines(), c.lines);
  }
}

// No language is loaded here, so the expected texts are those the runtime starts with. The rows
// cover a holder known only by its process, a port without registrations and an empty answer from
// netsh; the last two end in the same line.
TEST_F(HttpSysOwnerPanel, WhatCannotBeToldIsSaidPlainly) {
  const struct {
    const char* what;
    std::string netsh;
    int port;
    std::string last;
  } cases[] = {
      {"only a program of its own on the port", kHttpSysNetshSample, 8080,
       "建议：结束进程 7040 所属的程序，然后再启动。"},
      {"nothing registered on the port", kHttpSysNetshSample, 81,
       "端口81由 System（Windows 内核）占用，通常是 Windows 的 HTTP 服务，但查不到它的注册者。"
       "请以管理员身份运行 netsh http show servicestate 查看。"},
      {"netsh printed nothing", "", 80,
       "端口80由 System（Windows 内核）占用，通常是 Windows 的 HTTP 服务，但查不到它的注册者。"
       "请以管理员身份运行 netsh http show servicestate 查看。"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    netsh = c.netsh;
    // SetUp names an owner for port 80 only; the rows for 8080 and 81 need their own, or the
    // System branch would not be reached.
    platform.owners[c.port] = "System (pid 4)";
    ui.panel.clear();
    PrintPortOwner(rt, c.port);
    // Stops the test before back() is called on an empty list, which would be undefined.
    ASSERT_FALSE(ui.PanelLines().empty());
    EXPECT_EQ(ui.PanelLines().back(), c.last);
  }
}

// The near misses differ in one part each: "httpd.exe (pid 4)" has the right pid under another
// name, and "System (pid 44)" would pass a comparison that stopped after the first 4.
TEST_F(HttpSysOwnerPanel, OnlyTheSystemProcessIsAskedAbout) {
  const char* const owners[] = {"httpd.exe (pid 4)", "System (pid 44)", "nginx (pid 9)"};
  for (const char* owner : owners) {
    SCOPED_TRACE(owner);
    platform.owners[80] = owner;
    platform.commands.clear();
    ui.panel.clear();
    PrintPortOwner(rt, 80);
    EXPECT_EQ(ui.PanelLines(),
              (std::vector<std::string>{"", "端口80已被占用：" + std::string(owner)}));
    // No command may have been started at all: for an ordinary program its name already answers
    // the question, and the netsh call is spared.
    EXPECT_TRUE(platform.CommandLines().empty());
  }
  // The counterpart of the rows above, so that a check which refuses every owner cannot pass this
  // test.
  EXPECT_TRUE(IsSystemOwner("System (pid 4)"));
}

}  // namespace
}  // namespace qx::test
