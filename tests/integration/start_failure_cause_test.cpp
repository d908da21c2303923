// Why a start failed, told by the stand-in servers themselves: the web
// server's configuration test and the database server's error log.
#include <gtest/gtest.h>

#include <algorithm>

#include "config/layout.h"
#include "config/user_settings.h"
#include "flows/sequences.h"
#include "winsim_fixture.h"

namespace qx::test {
namespace {

const char kHeading[] = "启动失败的原因：";

class StartFailureCause : public LaidOutWinsimTest {
 protected:
  // The panel lines that follow the one that is exactly `line`, at every place it stands.
  std::vector<std::vector<std::string>> LinesAfter(const std::string& line, size_t count) const {
    std::vector<std::vector<std::string>> found;
    const auto lines = ui.PanelLines();
    for (auto it = lines.begin(); (it = std::find(it, lines.end(), line)) != lines.end(); ++it) {
      const auto end = lines.end() - it > static_cast<long>(count) ? it + 1 + count : lines.end();
      found.emplace_back(it + 1, end);
    }
    return found;
  }
  int PanelCount(const std::string& text) const {
    int n = 0;
    for (const auto& l : ui.PanelLines())
      if (l.find(text) != std::string::npos) ++n;
    return n;
  }
  int ConfigTestRuns() const {
    int n = 0;
    for (const auto& c : CommandLog())
      if (c.rfind("httpd.exe -t -f ", 0) == 0) ++n;
    return n;
  }
  std::string Port(int p) const { return std::to_string(p); }
};

TEST_F(StartFailureCause, AnInvalidWebServerConfigurationIsNamedOnceAfterTheOutcome) {
  StageFault("bad_httpd_conf", "", "Foo");
  EXPECT_FALSE(StartServices(*rt));
  const std::string conf = rt->records().apache.ConfigFile;
  const std::string text = ReadText("apache/conf/httpd.conf");
  // Every line of the written configuration ends in CR LF.
  const auto lastLine = std::count(text.begin(), text.end(), '\n');
  const std::vector<std::string> cause = {
      kHeading, "AH00526: Syntax error on line " + std::to_string(lastLine) + " of " + conf + ":",
      "Invalid command 'Foo', perhaps misspelled or defined by a module not included in the "
      "server configuration"};
  const std::string port = Port(webPort);
  // The attempts and the outcome stand together; the explanation follows once.
  EXPECT_EQ(LinesAfter("正在启动服务：apacheqx(P" + port + ")...端口:" + port + "...失败。", 5),
            (std::vector<std::vector<std::string>>{
                {"再次尝试启动服务：apacheqx(P" + port + ")...端口:" + port + "...失败。",
                 "启动失败，请稍后重试。", cause[0], cause[1], cause[2]}}))
      << ui.panel;
  // The advice names the file and the line, and ends the report.
  EXPECT_EQ(ui.PanelLines().back(), "建议：请改正 " + conf + " 第 " + std::to_string(lastLine) +
                                        " 行的配置错误（见上方的说明），然后再启动。")
      << ui.panel;
  EXPECT_EQ(PanelCount(kHeading), 1) << ui.panel;
  EXPECT_EQ(ConfigTestRuns(), 1);
  EXPECT_EQ(ServiceState("mysqlqx"), "MISSING");
}

TEST_F(StartFailureCause, ADatabaseErrorIsShownFromThisStartsLogLinesOnly) {
  // The log of earlier days, and a first start-all that goes well.
  WriteText("mysql/data/mysql_error.log",
            "2020-01-01 00:00:00 0 [ERROR] an old failure from last year\n");
  ASSERT_TRUE(StartServices(*rt)) << ui.panel;
  ui.panel.clear();

  StageFault("db_log_error", "mysqlqx");
  EXPECT_FALSE(StartServices(*rt));
  EXPECT_EQ(ServiceState("apacheqx"), "RUNNING");
  const std::string port = Port(dbPort);
  EXPECT_EQ(LinesAfter("正在启动服务：mysqlqx(P" + port + ")...端口:" + port + "...失败。", 2),
            (std::vector<std::vector<std::string>>{
                {"再次尝试启动服务：mysqlqx(P" + port + ")...端口:" + port + "...失败。",
                 "启动失败，请稍后重试。"}}))
      << ui.panel;
  // Both attempts' errors, once, below the outcome.
  const auto after = LinesAfter("启动失败，请稍后重试。", 5);
  ASSERT_EQ(after.size(), 1u) << ui.panel;
  ASSERT_EQ(after[0].size(), 5u) << ui.panel;
  EXPECT_EQ(after[0][0], kHeading);
  for (size_t i : {1u, 3u}) {
    EXPECT_NE(after[0][i].find(" 0 [ERROR] mysqld: unknown variable 'qx_broken=1'"),
              std::string::npos);
    EXPECT_NE(after[0][i + 1].find(" 0 [ERROR] Aborting"), std::string::npos);
  }
  EXPECT_EQ(ui.PanelLines().back(),
            "建议：数据库服务器不认识 my.ini 中的选项 qx_broken=1，或它的值无效。请在 my.ini "
            "的模板中改正或删除它，然后再启动。")
      << ui.panel;
  EXPECT_EQ(PanelCount(kHeading), 1) << ui.panel;
  EXPECT_EQ(PanelCount("an old failure"), 0) << ui.panel;
  EXPECT_EQ(PanelCount("[Note]"), 0) << ui.panel;
  EXPECT_NE(ReadText("mysql/data/mysql_error.log").find("an old failure"), std::string::npos);

  // A later start-all shows its own attempts' lines, never these again.
  ui.panel.clear();
  EXPECT_FALSE(StartServices(*rt));
  EXPECT_EQ(PanelCount("unknown variable"), 2) << ui.panel;
}

TEST_F(StartFailureCause, ABusyPortIsTheExplanationAndTheServerIsNotAsked) {
  StageFault("bad_httpd_conf");
  HoldPort(webPort);
  EXPECT_FALSE(StartServices(*rt));
  // Named once, below the outcome, though both attempts found it taken.
  EXPECT_EQ(PanelCount("端口" + Port(webPort) + "已被占用"), 1) << ui.panel;
  EXPECT_EQ(ui.PanelLines()[ui.PanelLines().size() - 2], "启动失败，请稍后重试。") << ui.panel;
  EXPECT_EQ(PanelCount(kHeading), 0) << ui.panel;
  EXPECT_EQ(ConfigTestRuns(), 0);
}

}  // namespace
}  // namespace qx::test
