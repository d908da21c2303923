// The idle window's poll of the services' states: the window follows a server
// that stopped or started without us, says so once, and never reports the
// changes its own operations make.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <new>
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
  PollNow();
  EXPECT_EQ(Count("apacheqx 已意外停止。"), 1u) << PanelText();
  EXPECT_EQ(rt->records().apache.Status, "stopped");
  EXPECT_EQ(Indicator("ApacheStatusIndicator"), "stopped");
  EXPECT_EQ(Indicator("MysqlStatusIndicator"), "running");
  EXPECT_TRUE(Button("ButtonRun")->isEnabled());
  EXPECT_FALSE(Button("ButtonStop")->isEnabled());
  EXPECT_FALSE(Button("ButtonVisit")->isEnabled());
  const std::string settled = PanelText();
  PollNow();
  PollNow();
  EXPECT_EQ(PanelText(), settled);

  // Started again from the services console: running once both run.
  world.Set({{"apacheqx", ServiceWorld::Running}});
  PollNow();
  EXPECT_EQ(Count("apacheqx 已在本程序之外启动。"), 1u) << PanelText();
  EXPECT_FALSE(Button("ButtonRun")->isEnabled());
  EXPECT_TRUE(Button("ButtonStop")->isEnabled());

  // Removed altogether: the state is named.
  world.Set({{"mysqlqx", ServiceWorld::NotInstalled}});
  PollNow();
  EXPECT_EQ(Count("mysqlqx 已意外停止。"), 1u) << PanelText();
  EXPECT_EQ(Indicator("MysqlStatusIndicator"), "failed");
  EXPECT_TRUE(Button("ButtonRun")->isEnabled());
}

TEST_F(LiveState, APendingStateIsShownByTheIndicatorWithOneQueryEach) {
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
  const std::string panel = PanelText();
  const size_t before = Queries();
  PollNow();
  EXPECT_EQ(Queries() - before, 2u);  // no waiting it out
  EXPECT_EQ(Indicator("ApacheStatusIndicator"), "starting");
  // The record keeps a settled word; the panel waits for a settled change.
  EXPECT_EQ(rt->records().apache.Status, "stopped");
  EXPECT_EQ(PanelText(), panel);
  EXPECT_TRUE(Button("ButtonRun")->isEnabled());

  // Settled: the indicator follows, and the change is said once.
  pending = false;
  world.Set({{"apacheqx", ServiceWorld::Running}});
  PollNow();
  EXPECT_EQ(Indicator("ApacheStatusIndicator"), "running");
  EXPECT_EQ(Count("apacheqx 已在本程序之外启动。"), 1u) << PanelText();
}

// Where the service manager can be asked directly (Windows), the idle window
// follows the servers as it does through sc, and starts no process for it.
TEST_F(LiveState, WhereTheServiceManagerAnswersThePollStartsNoProcess) {
  world.Set({{"apacheqx", ServiceWorld::Running}, {"mysqlqx", ServiceWorld::Running}});
  ASSERT_TRUE(Create());
  const auto reading = [](uint32_t state) {
    ServiceManagerReading r;
    r.exists = true;
    r.state = state;
    return r;
  };
  ServiceManagerReading refused;
  refused.error = 5;
  const size_t commands = Commands().size();
  const size_t mysqlLines = Count("mysqlqx");
  platform.serviceManager = true;
  platform.managerReadings["apacheqx"] = {reading(kServiceStopPending), reading(kServiceStopped)};
  platform.managerReadings["mysqlqx"] = {refused};
  PollNow();
  EXPECT_EQ(Indicator("ApacheStatusIndicator"), "stopping");
  EXPECT_EQ(rt->records().apache.Status, "running");
  PollNow();
  PollNow();
  EXPECT_EQ(Count("apacheqx 已意外停止。"), 1u) << PanelText();
  EXPECT_EQ(Indicator("ApacheStatusIndicator"), "stopped");
  // A refusal tells nothing: the database keeps its state, and no line.
  EXPECT_EQ(rt->records().mysql.Status, "running");
  EXPECT_EQ(Count("mysqlqx"), mysqlLines) << PanelText();
  EXPECT_TRUE(Button("ButtonRun")->isEnabled());
  EXPECT_EQ(Commands().size(), commands);
}

// A query that cannot run, runs out of time or prints nothing readable tells
// nothing about the service: today's state stands, no line is printed, and
// the next good answer is not mistaken for a change.
TEST_F(LiveState, AFailedQueryChangesNothingAndSaysNothing) {
  struct Case {
    const char* name;
    std::function<ProcessResult()> answer;
  };
  const Case cases[] = {
      {"cannot start", []() -> ProcessResult { throw ProcessStartError("no sc", 2); }},
      {"timed out",
       [] {
         ProcessResult r;
         r.timedOut = true;
         return r;
       }},
      {"unreadable",
       [] {
         ProcessResult r;
         r.out = "[SC] OpenService FAILED 5:\r\n\r\nAccess is denied.\r\n";
         return r;
       }},
      {"throws anything", []() -> ProcessResult { throw std::bad_alloc(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    world.Set({{"apacheqx", ServiceWorld::Running}, {"mysqlqx", ServiceWorld::Running}});
    ASSERT_TRUE(Create());
    const std::string panel = PanelText();
    bool failing = true;
    platform.handler = [&](const ProcessRequest& req) {
      if (failing && req.commandLine == "sc query apacheqx") return c.answer();
      return Answer(req);
    };
    PollNow();
    PollNow();
    EXPECT_EQ(rt->records().apache.Status, "running");
    EXPECT_EQ(Indicator("ApacheStatusIndicator"), "running");
    EXPECT_FALSE(Button("ButtonRun")->isEnabled());
    EXPECT_TRUE(Button("ButtonStop")->isEnabled());
    failing = false;
    PollNow();
    EXPECT_EQ(PanelText(), panel);
  }
}

// An operation's own verdict on the buttons stands while the world agrees
// with the records: a failed stop leaves Stop to click again, an uninstall
// leaves Run enabled whatever it achieved.
TEST_F(LiveState, AnOperationsVerdictStandsUntilTheWorldChanges) {
  world.Set({{"apacheqx", ServiceWorld::Running}, {"mysqlqx", ServiceWorld::Running}});
  world["mysqlqx"].stopFails = true;
  ASSERT_TRUE(Create());
  Click("ButtonStop");
  ASSERT_TRUE(Button("ButtonStop")->isEnabled()) << PanelText();
  ASSERT_FALSE(Button("ButtonRun")->isEnabled());
  PollNow();
  PollNow();
  EXPECT_TRUE(Button("ButtonStop")->isEnabled()) << "the poll overrode a failed stop";
  EXPECT_FALSE(Button("ButtonRun")->isEnabled());

  // Now the database server stops from outside: the world changed.
  world.Set({{"mysqlqx", ServiceWorld::Stopped}});
  PollNow();
  EXPECT_EQ(Count("mysqlqx 已意外停止。"), 1u) << PanelText();
  EXPECT_TRUE(Button("ButtonRun")->isEnabled());

  // An uninstall that could not remove the running services.
  world.Set({{"apacheqx", ServiceWorld::Running}, {"mysqlqx", ServiceWorld::Running}});
  world["mysqlqx"].stopFails = false;
  PollNow();
  ASSERT_FALSE(Button("ButtonRun")->isEnabled());
  world["apacheqx"].deleteLeavesMarked = true;
  world["mysqlqx"].deleteLeavesMarked = true;
  world["apacheqx"].stopFails = true;
  world["mysqlqx"].stopFails = true;
  Trigger("MenuItemUninstallService");
  ASSERT_TRUE(Button("ButtonRun")->isEnabled()) << PanelText();
  const std::string afterUninstall = PanelText();
  PollNow();
  PollNow();
  EXPECT_TRUE(Button("ButtonRun")->isEnabled()) << "the poll overrode the uninstall";
  EXPECT_EQ(PanelText(), afterUninstall);
}

// No poll begins while a box is on screen: the handler that opened it may be
// half-way through reading the records.
TEST_F(LiveState, NoPollRunsWhileABoxIsOpen) {
  ASSERT_TRUE(Create());
  desktop.boxMs = 60;
  size_t atOpen = 0, atClose = 0;
  desktop.whileOnScreen = [&] { atOpen = Queries(); };
  desktop.beforeClose = [&] { atClose = Queries(); };
  form->Poll().SetIntervalMs(1);
  // The services are stopped: the database entry answers with a box, on the
  // GUI thread, with no operation running.
  Trigger("MenuItemDatabase");
  form->Poll().SetIntervalMs(0);
  form->Gate().WaitIdle();
  ASSERT_EQ(desktop.messages.size(), 1u);
  EXPECT_EQ(atClose, atOpen) << "a poll ran while the box was open";
  // The poll was on all along: it runs once the box is gone.
  form->Poll().SetIntervalMs(1);
  const size_t after = Queries();
  QElapsedTimer t;
  t.start();
  while (Queries() == after && t.elapsed() < 10000) QCoreApplication::processEvents();
  form->Poll().SetIntervalMs(0);
  form->Gate().WaitIdle();
  EXPECT_GT(Queries(), after);
}

TEST_F(LiveState, OurOwnOperationsAreNeverReportedAsUnexpected) {
  ASSERT_TRUE(Create());
  // Polls as often as the event loop lets them through the whole start-all
  // and stop-all, questions included.
  form->Poll().SetIntervalMs(1);
  // Every box spins its own event loop, as a real one does, so the poll's
  // timer fires under it too.
  int boxesSeen = 0;
  desktop.boxMs = 20;
  desktop.whileOnScreen = [&] { ++boxesSeen; };
  // The polls between and after the operations must really run, or this
  // test proves nothing.
  auto idlePolls = [&] {
    const size_t before = Queries();
    QElapsedTimer t;
    t.start();
    while (Queries() < before + 4 && t.elapsed() < 10000) QCoreApplication::processEvents();
    form->Gate().WaitIdle();
    return Queries() - before;
  };
  Click("ButtonRun");
  EXPECT_FALSE(Button("ButtonRun")->isEnabled()) << PanelText();
  EXPECT_GE(idlePolls(), 4u);
  Click("ButtonStop");
  EXPECT_GE(idlePolls(), 4u);
  form->Poll().SetIntervalMs(0);
  form->Gate().WaitIdle();
  // The start-all offered a new database password: a box the polls had to
  // wait out.
  EXPECT_GE(boxesSeen, 1);
  EXPECT_EQ(desktop.prompts.size(), 1u);
  EXPECT_TRUE(Button("ButtonRun")->isEnabled());
  for (const char* word : {"意外", "之外", "状态已变为"})
    EXPECT_EQ(Count(word), 0u) << word << "\n" << PanelText();
}

// The poll under way sees something that agrees neither with the records
// before the operation nor with its outcome (the web server gone, where Stop
// finds it running and stops it): applied at any moment, its result would
// show as a line.
TEST_F(LiveState, AClickWaitsForThePollUnderWayAndItsResultIsDropped) {
  world.Set({{"apacheqx", ServiceWorld::Running}, {"mysqlqx", ServiceWorld::Running}});
  ASSERT_TRUE(Create());
  ServiceWorld gone{records};
  gone.Set({{"apacheqx", ServiceWorld::NotInstalled}});
  std::atomic<bool> entered{false}, release{false};
  platform.handler = [&](const ProcessRequest& req) {
    if (req.commandLine == "sc query apacheqx" && !entered.exchange(true)) {
      while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      const RecordsHold hold(records.recordsOwner());
      return *gone.Answer(req);
    }
    return Answer(req);
  };
  const size_t mark = Commands().size();
  form->Poll().SetIntervalMs(1);
  while (!entered) QCoreApplication::processEvents();
  form->Poll().SetIntervalMs(0);

  // Stop is clicked while the poll's query hangs: the operation waits for it.
  Button("ButtonStop")->click();
  EXPECT_TRUE(form->Gate().Busy());
  for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
  release = true;
  form->Gate().WaitIdle();
  // In the order the commands ran: the poll's two queries one after the
  // other, and only then the operation's.
  const std::vector<std::string> c = Commands();
  ASSERT_GE(c.size(), mark + 3);
  EXPECT_EQ(c[mark], "sc query apacheqx");
  EXPECT_EQ(c[mark + 1], "sc query mysqlqx");
  EXPECT_NE(std::find(c.begin() + static_cast<long>(mark) + 2, c.end(), "sc query apacheqx"),
            c.end());
  // Stop owns the records: its verdict stands and the poll's view is dropped.
  EXPECT_NE(PanelText().find("正在停止服务：apacheqx"), std::string::npos) << PanelText();
  for (const char* word : {"意外", "之外", "状态已变为"})
    EXPECT_EQ(Count(word), 0u) << word << "\n" << PanelText();
  EXPECT_EQ(rt->records().apache.Status, "stopped");
  EXPECT_TRUE(Button("ButtonRun")->isEnabled());
}

}  // namespace
}  // namespace qx::test
