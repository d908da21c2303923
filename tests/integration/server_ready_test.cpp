// After start-all, the stand-in servers asked on their ports: they answer as
// the real ones begin (a status line, a protocol greeting), or run silent.
#include <gtest/gtest.h>

#include <algorithm>

#include "flows/sequences.h"
#include "winsim_fixture.h"

namespace qx::test {
namespace {

constexpr const char kReadyLinePrefix[] = "网站服务器和数据库服务器都已应答，用时 ";
constexpr const char kReadyLineStart[] = "\n网站服务器和数据库服务器都已应答，用时 ";

class ServerReady : public LaidOutWinsimTest {
 protected:
  std::vector<std::string> AfterTheAddress() const {
    const auto l = ui.PanelLines();
    auto it = std::find_if(l.begin(), l.end(), [](const std::string& s) {
      return s.rfind("你也可以直接在浏览器访问：", 0) == 0;
    });
    return it == l.end() ? std::vector<std::string>{} : std::vector<std::string>(it + 1, l.end());
  }
};

TEST_F(ServerReady, BothStandInsAnswerAndTheReadyLineFollowsTheSequence) {
  const StartOutcome outcome = StartServicesAndAwaitReady(*rt);
  EXPECT_TRUE(outcome.running) << ui.panel;
  EXPECT_TRUE(outcome.serving) << ui.panel;
  const auto after = AfterTheAddress();
  ASSERT_EQ(after.size(), 1u) << ui.panel;
  EXPECT_EQ(after[0].rfind(kReadyLinePrefix, 0), 0u) << after[0];
}

// The silent database logged why it cannot serve; that is the explanation.
// A short limit keeps the test quick; the line names it.
TEST_F(ServerReady, ASilentDatabaseIsNamedWithItsErrorLogWhileTheWebServerAnswers) {
  StageFault("silent", "mysqlqx");
  ReadyLimits limits;
  limits.totalMs = 1500;
  limits.attemptMs = 300;
  const StartOutcome outcome = StartServicesAndAwaitReady(*rt, {}, limits);
  EXPECT_TRUE(outcome.running) << ui.panel;
  EXPECT_FALSE(outcome.serving);
  const auto after = AfterTheAddress();
  // The explanation, then the advice its lock line calls for.
  ASSERT_EQ(after.size(), 4u) << ui.panel;
  EXPECT_EQ(after[0],
            "mysqlqx 正在运行，但 1.5 秒内没有在端口 " + std::to_string(dbPort) + " 上应答。");
  EXPECT_EQ(after[1], "没有应答的原因：");
  EXPECT_NE(after[2].find("[ERROR] InnoDB: Unable to lock ./ibdata1 error: 11"), std::string::npos)
      << after[2];
  EXPECT_EQ(after[3].rfind("建议：另一个数据库服务器进程正在使用这些数据文件。", 0), 0u)
      << after[3];
  EXPECT_EQ(ServiceState("mysqlqx"), "RUNNING");
}

using ServerReadyQxctl = QxctlWinsimTest;

// Exit 0 only when both answer; a stack that runs without serving is 2, a
// failed start stays 1. The silent case waits the whole 15 s.
TEST_F(ServerReadyQxctl, TheExitCodeSaysWhetherTheStackServes) {
  ToolRun serving = Qx({"start"});
  EXPECT_EQ(serving.exitCode, 0) << serving.out << serving.err;
  EXPECT_NE(serving.out.find(kReadyLineStart), std::string::npos) << serving.out;

  StageFault("silent", "apacheqx");
  ToolRun silent = Qx({"start"});
  EXPECT_EQ(silent.exitCode, 2) << silent.out << silent.err;
  EXPECT_NE(silent.out.find("\napacheqx 正在运行，但 15 秒内没有在端口 " + std::to_string(webPort) +
                            " 上应答。\n"),
            std::string::npos)
      << silent.out;
  EXPECT_EQ(silent.out.find(kReadyLinePrefix), std::string::npos) << silent.out;
  ClearFault("silent", "apacheqx");

  StageFault("start_fails", "mysqlqx");
  ToolRun failed = Qx({"start"});
  EXPECT_EQ(failed.exitCode, 1) << failed.out << failed.err;
  EXPECT_EQ(failed.out.find("上应答"), std::string::npos) << failed.out;
}

}  // namespace
}  // namespace qx::test
