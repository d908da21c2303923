// The idle window's poll of the services' states: the window follows a server
// that stopped or started without us, says so once, and never reports the
// changes its own operations make.
#include <QCoreApplication>
#include <QPlainTextEdit>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "gui_fixture.h"

namespace qx::test {
namespace {

class LiveState : public GuiTest {
 protected:
  std::string Indicator(const char* name) {
    return Find<QWidget>(name)->property("status").toString().toStdString();
  }
  size_t Count(const std::string& text) const {
    const std::string panel = PanelText();
    size_t n = 0;
    for (size_t p = panel.find(text); p != std::string::npos; p = panel.find(text, p + 1)) ++n;
    return n;
  }
  size_t Queries() const {
    const auto c = Commands();
    return static_cast<size_t>(std::count_if(c.begin(), c.end(), [](const std::string& line) {
      return line.rfind("sc query ", 0) == 0;
    }));
  }
};

TEST_F(LiveState, FollowsAServerThatStopsAndStartsWithoutUs) {
  world.Set({{"apacheqx", ServiceWorld::Running}, {"mysqlqx", ServiceWorld::Running}});
  ASSERT_TRUE(Create());
  ASSERT_FALSE(Button("ButtonRun")->isEnabled());

  // The web server crashes: one line, the stopped state, and nothing more on
  // the polls that find the same.
  world.Set({{"apacheqx", ServiceWorld::Stopped}});
  form->PollNow();
  EXPECT_EQ(Count("apacheqx 已意外停止。"), 1u) << PanelText();
  EXPECT_EQ(rt->apache.Status, "stopped");
  EXPECT_EQ(Indicator("ApacheStatusIndicator"), "stopped");
  EXPECT_EQ(Indicator("MysqlStatusIndicator"), "running");
  EXPECT_TRUE(Button("ButtonRun")->isEnabled());
  EXPECT_FALSE(Button("ButtonStop")->isEnabled());
  EXPECT_FALSE(Button("ButtonVisit")->isEnabled());
  const std::string settled = PanelText();
  form->PollNow();
  form->PollNow();
  EXPECT_EQ(PanelText(), settled);

  // Started again from the services console: running once both run.
  world.Set({{"apacheqx", ServiceWorld::Running}});
  form->PollNow();
  EXPECT_EQ(Count("apacheqx 已在本程序之外启动。"), 1u) << PanelText();
  EXPECT_FALSE(Button("ButtonRun")->isEnabled());
  EXPECT_TRUE(Button("ButtonStop")->isEnabled());

  // Removed altogether: the state is named.
  world.Set({{"mysqlqx", ServiceWorld::NotInstalled}});
  form->PollNow();
  EXPECT_EQ(Count("mysqlqx 已意外停止。"), 1u) << PanelText();
  EXPECT_EQ(Indicator("MysqlStatusIndicator"), "failed");
  EXPECT_TRUE(Button("ButtonRun")->isEnabled());
}

TEST_F(LiveState, APendingStateIsShownAsItIsWithOneQueryEach) {
  ASSERT_TRUE(Create());
  bool pending = true;
  platform.handler = [this, &pending](const ProcessRequest& req) {
    if (pending && req.commandLine == "sc query apacheqx") {
      ProcessResult r;
      r.out =
          "\r\nSERVICE_NAME: apacheqx\r\n        TYPE               : 10  WIN32_OWN_PROCESS  \r\n"
          "        STATE              : 2  START_PENDING\r\n";
      return r;
    }
    return Answer(req);
  };
  const size_t before = Queries();
  form->PollNow();
  EXPECT_EQ(Queries() - before, 2u);  // no waiting it out
  EXPECT_EQ(Indicator("ApacheStatusIndicator"), "starting");
  EXPECT_EQ(Count("apacheqx 的状态已变为：正在启动"), 1u) << PanelText();
  EXPECT_TRUE(Button("ButtonRun")->isEnabled());

  // A query that cannot run leaves the state unknown, said once.
  platform.handler = [this](const ProcessRequest& req) -> ProcessResult {
    if (req.commandLine == "sc query apacheqx") throw ProcessStartError("no sc", 2);
    return Answer(req);
  };
  form->PollNow();
  form->PollNow();
  EXPECT_EQ(Indicator("ApacheStatusIndicator"), "unknown");
  EXPECT_EQ(Count("apacheqx 的状态已变为：未知"), 1u) << PanelText();
}

TEST_F(LiveState, OurOwnOperationsAreNeverReportedAsUnexpected) {
  ASSERT_TRUE(Create());
  // Polls as often as the event loop lets them through the whole start-all
  // and stop-all, questions included.
  form->SetPollIntervalMs(1);
  int questionsSeen = 0;
  desktop.duringQuestion = [&](const std::string&) {
    ++questionsSeen;
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  };
  Click("ButtonRun");
  EXPECT_FALSE(Button("ButtonRun")->isEnabled()) << PanelText();
  for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
  form->WaitIdle();
  Click("ButtonStop");
  for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
  form->SetPollIntervalMs(0);
  form->WaitIdle();
  EXPECT_TRUE(Button("ButtonRun")->isEnabled());
  for (const char* word : {"意外", "之外", "状态已变为"})
    EXPECT_EQ(Count(word), 0u) << word << "\n" << PanelText();
}

TEST_F(LiveState, AClickWaitsForThePollUnderWayAndItsResultIsDropped) {
  world.Set({{"apacheqx", ServiceWorld::Running}, {"mysqlqx", ServiceWorld::Running}});
  ASSERT_TRUE(Create());
  world.Set({{"apacheqx", ServiceWorld::Stopped}});
  std::atomic<bool> entered{false}, release{false};
  std::atomic<int> ranMeanwhile{0};
  platform.handler = [&](const ProcessRequest& req) {
    if (req.commandLine == "sc query apacheqx" && !entered.exchange(true)) {
      while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    } else if (entered && !release) {
      ++ranMeanwhile;
    }
    return Answer(req);
  };
  form->SetPollIntervalMs(1);
  while (!entered) QCoreApplication::processEvents();
  form->SetPollIntervalMs(0);

  // Stop is clicked while the poll's query hangs: the operation waits for it.
  Button("ButtonStop")->click();
  EXPECT_TRUE(form->Busy());
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(ranMeanwhile.load(), 0);
  release = true;
  form->WaitIdle();
  // The poll saw the server gone, but Stop owns the records: its verdict
  // stands and nothing is called unexpected.
  EXPECT_NE(PanelText().find("正在停止服务：apacheqx"), std::string::npos) << PanelText();
  EXPECT_EQ(Count("意外"), 0u) << PanelText();
  EXPECT_TRUE(Button("ButtonRun")->isEnabled());
}

}  // namespace
}  // namespace qx::test
