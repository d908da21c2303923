/*
 * Checks how a busy port is detected, how another one is searched for, and what is rewritten when
 * a service moves. ChangeServicePort probes, picks a port, stores it in the service's record and
 * in the user configuration, and writes the files that carry it; RestartService goes through the
 * same steps before starting the service. The tests set busy ports on a fake platform and then
 * compare the records, the files in a temporary installation and the panel text.
 */
#include "services/port_change.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "fakes/fake_ui.h"
#include "platform/files.h"
#include "services/service_control.h"
#include "support/install_folder.h"
#include "support/service_world.h"

namespace qx::test {
namespace {

// Lays out an installation with templates of one line each, so a test can compare whole files.
class PortChangeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The layout has to come first, because the templates below are written to the paths it puts
    // in the records.
    dir.LayOut(rt);
    rt.records().userConfig.EnableApacheAuth = false;
    world.Attach(platform);
    PutFile(rt.records().apache.ConfigTemplate, "Listen %APACHE_PORT%\n");
    PutFile(rt.records().mysql.ConfigTemplate, "port=%MYSQL_PORT%\n");
    PutFile(rt.records().php.ConfigTemplate, "mysqli.default_port = %MYSQL_PORT%\n");
    // Unlike the server configuration files, this one exists from the start. Its bare \n line ends
    // serve as a marker: a rewrite turns them into \r\n, so even a rewrite with the same port
    // would be noticed.
    PutFile(rt.records().product.MyConfigFile, "<?php\n$config->db->port        = '3306';\n");
    dir.MakeFolders(rt);
    rt.records().userConfig.AutoChangePort = true;
  }
  // A missing file reads as "(none)", which keeps "never written" apart from "written empty".
  std::string Read(const std::string& path) {
    return FileExists(path) ? ReadFileBytes(path) : std::string("(none)");
  }

  InstallFolder dir;
  OwnerAwarePlatform platform;
  FakeUi ui;
  Runtime rt{platform, ui};
  ServiceWorld world{rt};
};

TEST_F(PortChangeTest, CheckPortAnswersFreeOnlyWhenNothingAccepts) {
  rt.DebugMode = 1;
  platform.busyPorts = {3306};
  EXPECT_FALSE(CheckPort(rt, 3306));
  EXPECT_TRUE(CheckPort(rt, 3307));
  EXPECT_NE(platform.console.find("\r\n> CheckPort:3306: false"), std::string::npos);
  EXPECT_NE(platform.console.find("\r\n> CheckPort:3307: true"), std::string::npos);
}

// Port 3306 is marked busy and still counts as free, because without a socket nothing can be
// asked. The trace is then the only sign of the failure.
TEST_F(PortChangeTest, CheckPortWithoutASocketTracesItAndCountsThePortFree) {
  rt.DebugMode = 1;
  platform.busyPorts = {3306};
  platform.socketFails = true;
  EXPECT_TRUE(CheckPort(rt, 3306));
  EXPECT_NE(platform.console.find("\r\nClient socket error!\r\n> CheckPort:3306: true"),
            std::string::npos)
      << platform.console;
}

// The search rules, one row per situation the two servers meet.
TEST_F(PortChangeTest, SearchRules) {
  // The web search starts at 80 and passes over the configured port: with 81 configured and 80
  // busy it takes 82. The database search starts at 3307, or at 3308 when 3306 is configured, and
  // ends on reaching the configured port even if that is busy, as with 3310. In the row for 70000,
  // 70000 - 65536 = 4464 is the number that would remain in the 16 bits of a port.
  struct Case {
    std::string what, service;
    int configured;
    bool autoChange, again;
    std::set<int> busy;
    int expected;
    std::string appended;
  } cases[] = {
      {"auto off keeps even a busy port",
       "mysqlqx",
       3306,
       false,
       false,
       {3306},
       3306,
       "端口:3306..."},
      {"auto on, port free", "apacheqx", 80, true, false, {}, 80, "端口:80..."},
      {"web 80 busy takes 81", "apacheqx", 80, true, false, {80}, 81, "更换端口..."},
      {"second attempt searches without probing",
       "apacheqx",
       80,
       true,
       true,
       {},
       81,
       "更换端口..."},
      {"second attempt for the database skips 3307",
       "mysqlqx",
       3306,
       true,
       true,
       {},
       3308,
       "已更换端口..."},
      {"database search meets the configured port at once",
       "mysqlqx",
       3307,
       true,
       false,
       {3307},
       3307,
       "已更换端口..."},
      {"database search reaches the configured port",
       "mysqlqx",
       3310,
       true,
       false,
       {3307, 3308, 3309, 3310},
       3310,
       "已更换端口..."},
      {"web 8080 busy restarts from 80",
       "apacheqx",
       8080,
       true,
       false,
       {8080, 80},
       81,
       "更换端口..."},
      {"an invalid web port is replaced, not probed",
       "apacheqx",
       70000,
       true,
       false,
       {70000 - 65536},
       80,
       "更换端口..."},
      {"web search skips the configured port", "apacheqx", 81, true, true, {80}, 82, "更换端口..."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const bool web = c.service == "apacheqx";
    // All rows share one runtime, so the port is set in both places and the other service goes
    // back to its default; otherwise the result of the previous row would carry over.
    rt.records().apache.Port = rt.records().userConfig.ApachePort = web ? c.configured : 80;
    rt.records().mysql.Port = rt.records().userConfig.MysqlPort = web ? 3306 : c.configured;
    rt.records().userConfig.AutoChangePort = c.autoChange;
    platform.busyPorts = c.busy;
    ui.panel.clear();
    EXPECT_EQ(ChangeServicePort(rt, c.service, c.again), c.expected);
    EXPECT_EQ((web ? rt.records().apache.Port : rt.records().mysql.Port), c.expected);
    EXPECT_EQ((web ? rt.records().userConfig.ApachePort : rt.records().userConfig.MysqlPort),
              c.expected);
    // The owner line follows only where the configured port itself was probed busy.
    EXPECT_EQ(ui.panel.substr(0, ui.panel.find("\r\n")), c.appended);
  }
}

// The template's %APACHE_PORT% is filled with the new port. The database and product files do not
// mention the web port and must stay as they were.
TEST_F(PortChangeTest, AMovedWebPortRewritesHttpdConfOnly) {
  platform.busyPorts = {80};
  EXPECT_EQ(ChangeServicePort(rt, "apacheqx", false), 81);
  EXPECT_EQ(Read(rt.records().apache.ConfigFile), "Listen 81\r\n");
  EXPECT_EQ(Read(rt.records().mysql.ConfigFile), "(none)");
  EXPECT_EQ(Read(rt.records().product.MyConfigFile), "<?php\n$config->db->port        = '3306';\n");
}

// PHP and the product connect to the database, so their files have to follow its port. In the
// product's file only the number changes; the spacing of the line is kept.
TEST_F(PortChangeTest, AMovedDatabasePortRewritesItsFilesAndTheProductsPortLine) {
  platform.busyPorts = {3306};
  // 3307 is where the search starts, except from the default 3306.
  EXPECT_EQ(ChangeServicePort(rt, "mysqlqx", false), 3308);
  EXPECT_EQ(Read(rt.records().mysql.ConfigFile), "port=3308\r\n");
  EXPECT_EQ(Read(rt.records().php.ConfigFile), "mysqli.default_port = 3308\r\n");
  EXPECT_EQ(Read(rt.records().product.MyConfigFile),
            "<?php\r\n$config->db->port        = '3308';\r\n");
  EXPECT_EQ(Read(rt.records().apache.ConfigFile), "(none)");
}

// With 3307 configured and busy, the search begins and ends on 3307. The port has not changed, so
// no file is written.
TEST_F(PortChangeTest, ASearchEndingOnTheConfiguredPortRewritesNothing) {
  rt.records().mysql.Port = 3307;
  platform.busyPorts = {3307};
  ChangeServicePort(rt, "mysqlqx", false);
  EXPECT_EQ(Read(rt.records().mysql.ConfigFile), "(none)");
  EXPECT_EQ(Read(rt.records().product.MyConfigFile), "<?php\n$config->db->port        = '3306';\n");
}

TEST_F(PortChangeTest, ABusyConfiguredPortIsFollowedByALineNamingItsHolder) {
  platform.busyPorts = {80};
  platform.owners[80] = "httpd (pid 77)";
  ChangeServicePort(rt, "apacheqx", false);
  EXPECT_EQ(ui.panel, "更换端口...\r\n端口80已被占用：httpd (pid 77)");
}

TEST_F(PortChangeTest, TheDatabaseSearchStopsAt65535AndKeepsItUnprobed) {
  rt.records().mysql.Port = 3306;
  // Every port from 3306 to 65534 is taken, which drives the search to the top of the range. It
  // must stop there, since 65536 is no port.
  for (int p = 3306; p <= 65534; ++p) platform.busyPorts.insert(p);
  EXPECT_EQ(ChangeServicePort(rt, "mysqlqx", false), 65535);
  EXPECT_EQ(Read(rt.records().mysql.ConfigFile), "port=65535\r\n");
}

// Nothing free up to the end of the range: the configured port stays, no file
// is touched, and the start that follows fails on its own.
TEST_F(PortChangeTest, AnExhaustedWebSearchKeepsTheConfiguredPortAndSaysSo) {
  // This time 65535 is busy too. Unlike the database search, the web search then settles on
  // nothing and leaves both records at 80.
  for (int p = 80; p <= 65535; ++p) platform.busyPorts.insert(p);
  world["apacheqx"].installed = true;
  world["apacheqx"].startFails = true;
  EXPECT_FALSE(RestartService(rt, "apacheqx", false));
  EXPECT_EQ(rt.records().apache.Port, 80);
  EXPECT_EQ(rt.records().userConfig.ApachePort, 80);
  EXPECT_EQ(Read(rt.records().apache.ConfigFile), "(none)");
  const auto lines = ui.PanelLines();
  // Checked with ASSERT because the lines are indexed next. The first is empty, the second grows
  // as the attempt goes on, and the third gives the reason.
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[1], "正在启动服务：apacheqx(P80)...未找到空闲端口...失败。");
  EXPECT_EQ(lines[2], "端口80已被其他程序占用。");
}

// With automatic changing off, a port outside the valid range is not replaced but reported, for 0,
// for 70000 and for -1 alike.
TEST_F(PortChangeTest, AnInvalidPortIsNeverWrittenAndItsStartFails) {
  world["apacheqx"].installed = true;
  for (int bad : {0, 70000, -1}) {
    SCOPED_TRACE(bad);
    rt.records().apache.Port = bad;
    ui.panel.clear();
    // Clearing the recorded commands limits the check below to the current port.
    platform.commands.clear();
    rt.records().userConfig.AutoChangePort = false;
    EXPECT_FALSE(RestartService(rt, "apacheqx", false));
    EXPECT_EQ(ui.PanelLines().back(), "正在启动服务：apacheqx(P" + std::to_string(bad) +
                                          ")...端口" + std::to_string(bad) + "无效。失败。");
    // Other commands may run, but the service must not be started with a port that its
    // configuration was never given.
    for (const auto& c : platform.CommandLines()) EXPECT_NE(c, "net start apacheqx");
    EXPECT_EQ(Read(rt.records().apache.ConfigFile), "(none)");
  }
}

}  // namespace
}  // namespace qx::test
