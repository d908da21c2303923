// After a start: the indicators keep the pending colour until each server
// answers on its port, while the buttons follow the start's own verdict.
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QMenuBar>
#include <QTest>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "gui_fixture.h"

namespace qx::test {
namespace {

constexpr const char* kReadyPendingColour = "#f9a825";
constexpr const char* kReadyRunningColour = "#2e7d32";

class ReadyIndicators : public GuiTest {
 protected:
  struct Light {
    std::string status, answer, text;
  };
  Light LightOf(const char* name) {
    auto* label = Find<QLabel>(name);
    return {label->property("status").toString().toStdString(),
            label->property("answer").toString().toStdString(), label->text().toStdString()};
  }
  static bool Coloured(const Light& light, const char* colour) {
    return light.text.find(colour) != std::string::npos;
  }
  void ExpectRunningButtons() {
    // The containers are greyed while the job runs; the buttons' own state
    // (set on the button itself, not inherited) is the record.
    EXPECT_TRUE(Button("ButtonRun")->testAttribute(Qt::WA_ForceDisabled));
    EXPECT_FALSE(Button("ButtonStop")->testAttribute(Qt::WA_ForceDisabled));
    EXPECT_EQ(Button("ButtonRun")->text().toStdString(), "正在运行");
    EXPECT_EQ(Button("ButtonStop")->text().toStdString(), "停止");
  }
};

// The web server is asked until the test lets it answer; the database server
// answers at once. While the web server is held, the window is looked at.
TEST_F(ReadyIndicators, AServerStaysPendingUntilItAnswersThenTurnsRunning) {
  std::mutex mutex;
  std::condition_variable changed;
  bool held = false, released = false;
  std::atomic<int> webQuestions{0};
  platform.exchangeHandler = [&](int, const std::string& request) {
    LoopbackReply reply{LoopbackReply::Outcome::kAnswered, std::string("\x4a\0\0\0\x0a", 5)};
    if (request.empty()) return reply;  // the database speaks first
    // The second question: the database has answered in the first round.
    if (++webQuestions == 2) {
      std::unique_lock<std::mutex> lock(mutex);
      held = true;
      changed.notify_all();
      changed.wait(lock, [&] { return released; });
    }
    if (webQuestions < 3) return LoopbackReply{LoopbackReply::Outcome::kNotListening, ""};
    reply.bytes = "HTTP/";
    return reply;
  };
  ASSERT_TRUE(Create());
  Show();
  Button("ButtonRun")->click();
  for (;;) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    std::lock_guard<std::mutex> lock(mutex);
    if (held) break;
  }
  QCoreApplication::processEvents();

  const Light web = LightOf("ApacheStatusIndicator");
  const Light database = LightOf("MysqlStatusIndicator");
  EXPECT_EQ(web.status, "running");
  EXPECT_EQ(web.answer, "awaited");
  EXPECT_TRUE(Coloured(web, kReadyPendingColour)) << web.text;
  EXPECT_NE(web.text.find("运行中，等待应答"), std::string::npos) << web.text;
  EXPECT_EQ(database.answer, "answered");
  EXPECT_TRUE(Coloured(database, kReadyRunningColour)) << database.text;
  ExpectRunningButtons();
  EXPECT_EQ(PanelText().find("都已应答"), std::string::npos);

  {
    std::lock_guard<std::mutex> lock(mutex);
    released = true;
  }
  changed.notify_all();
  form->Gate().WaitIdle();
  const Light after = LightOf("ApacheStatusIndicator");
  EXPECT_EQ(after.answer, "answered");
  EXPECT_TRUE(Coloured(after, kReadyRunningColour)) << after.text;
  EXPECT_NE(PanelText().find("网站服务器和数据库服务器都已应答，用时 200 毫秒。"),
            std::string::npos)
      << PanelText();
  ExpectRunningButtons();
  EXPECT_EQ(desktop.offGuiThreadCalls, 0);
}

TEST_F(ReadyIndicators, AServerThatNeverAnswersKeepsThePendingColourAndTheButtonsRunning) {
  platform.exchangeHandler = [](int, const std::string& request) {
    if (request.empty()) return LoopbackReply{LoopbackReply::Outcome::kSilent, ""};
    return LoopbackReply{LoopbackReply::Outcome::kAnswered, "HTTP/"};
  };
  ASSERT_TRUE(Create());
  Show();
  Click("ButtonRun");
  ExpectRunningButtons();
  EXPECT_TRUE(Button("ButtonStop")->isEnabled());
  const Light database = LightOf("MysqlStatusIndicator");
  EXPECT_EQ(database.answer, "silent");
  EXPECT_TRUE(Coloured(database, kReadyPendingColour)) << database.text;
  EXPECT_NE(database.text.find("运行中，未应答"), std::string::npos) << database.text;
  EXPECT_EQ(LightOf("ApacheStatusIndicator").answer, "answered");
  EXPECT_NE(PanelText().find("mysqlqx 正在运行，但 15 秒内没有在端口 3306 上应答。"),
            std::string::npos)
      << PanelText();

  // Stopped, the server is no longer waited for: the light shows the stop.
  Click("ButtonStop");
  const Light stopped = LightOf("MysqlStatusIndicator");
  EXPECT_EQ(stopped.status, "stopped");
  EXPECT_EQ(stopped.answer, "answered");
  EXPECT_FALSE(Coloured(stopped, kReadyPendingColour)) << stopped.text;
}

// A light that says "not answering" is asked about again by the idle poll, and
// clears once the server answers.
TEST_F(ReadyIndicators, ASilentServerIsAskedAgainByThePollUntilItAnswers) {
  std::atomic<bool> greets{false};
  platform.exchangeHandler = [&](int, const std::string& request) {
    if (request.empty() && !greets) return LoopbackReply{LoopbackReply::Outcome::kSilent, ""};
    if (request.empty())
      return LoopbackReply{LoopbackReply::Outcome::kAnswered, std::string("\x4a\0\0\0\x0a", 5)};
    return LoopbackReply{LoopbackReply::Outcome::kAnswered, "HTTP/"};
  };
  ASSERT_TRUE(Create());
  Show();
  Click("ButtonRun");
  ASSERT_EQ(LightOf("MysqlStatusIndicator").answer, "silent");
  PollNow();
  EXPECT_EQ(LightOf("MysqlStatusIndicator").answer, "silent");
  greets = true;
  PollNow();
  const Light database = LightOf("MysqlStatusIndicator");
  EXPECT_EQ(database.answer, "answered");
  EXPECT_TRUE(Coloured(database, kReadyRunningColour)) << database.text;
}

// The wait for the answers goes on beside the window: Stop, or Exit from the
// tray, can be chosen during it, and end it at once.
TEST_F(ReadyIndicators, StopOrExitDuringTheWaitEndsItAndProceeds) {
  for (bool exitInstead : {false, true}) {
    SCOPED_TRACE(exitInstead ? "tray Exit" : "Stop");
    TearDown();
    SetUp();
    desktop.trayAvailable = true;
    std::mutex mutex;
    std::condition_variable changed;
    bool held = false, released = false;
    platform.exchangeHandler = [&](int, const std::string& request) {
      if (request.empty()) return LoopbackReply{LoopbackReply::Outcome::kNotListening, ""};
      std::unique_lock<std::mutex> lock(mutex);
      held = true;
      changed.notify_all();
      changed.wait(lock, [&] { return released; });
      return LoopbackReply{LoopbackReply::Outcome::kNotListening, ""};
    };
    ASSERT_TRUE(Create());
    Show();
    QTest::mouseClick(Button("ButtonRun"), Qt::LeftButton);
    for (;;) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
      std::lock_guard<std::mutex> lock(mutex);
      if (held) break;
    }
    QCoreApplication::processEvents();
    // The sequence has ended: its button rule holds, nothing is greyed.
    EXPECT_TRUE(Button("ButtonStop")->isEnabled());
    EXPECT_TRUE(form->menuBar()->isEnabled());
    EXPECT_EQ(LightOf("ApacheStatusIndicator").answer, "awaited");
    if (exitInstead) {
      Action("TrayItemExit")->trigger();
    } else {
      QTest::mouseClick(Button("ButtonStop"), Qt::LeftButton);
      EXPECT_TRUE(form->Gate().Busy());
    }
    {
      std::lock_guard<std::mutex> lock(mutex);
      released = true;
    }
    changed.notify_all();
    form->Gate().WaitIdle();
    const std::string panel = PanelText();
    EXPECT_EQ(panel.find("没有在端口"), std::string::npos) << panel;
    EXPECT_NE(LightOf("ApacheStatusIndicator").answer, "silent");
    if (exitInstead) {
      EXPECT_FALSE(form->isVisible());
    } else {
      EXPECT_TRUE(Ran("net stop apacheqx")) << panel;
      EXPECT_TRUE(Button("ButtonRun")->isEnabled());
    }
  }
}

// A wait cut short by an operation that leaves the servers running: who had
// not answered is shown neither answering nor silent, and the poll asks it.
TEST_F(ReadyIndicators, AWaitCutShortLeavesTheAnswerUnknownAndThePollAsks) {
  std::atomic<bool> held{false}, release{false}, webAnswers{false};
  std::atomic<int> webQuestions{0};
  platform.exchangeHandler = [&](int, const std::string& request) {
    if (request.empty())
      return LoopbackReply{LoopbackReply::Outcome::kAnswered, std::string("\x4a\0\0\0\x0a", 5)};
    // The second question: the database has answered in the first round.
    if (++webQuestions == 2) {
      held = true;
      while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (webAnswers) return LoopbackReply{LoopbackReply::Outcome::kAnswered, "HTTP/"};
    return LoopbackReply{LoopbackReply::Outcome::kNotListening, ""};
  };
  ASSERT_TRUE(Create());
  Show();
  Button("ButtonRun")->click();
  while (!held) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  // The access check turned off: an operation, and the servers keep running.
  QTest::mouseClick(Find<QCheckBox>("apacheAuthToggle"), Qt::LeftButton, {}, QPoint(5, 5));
  release = true;
  form->Gate().WaitIdle();
  ASSERT_TRUE(Button("ButtonStop")->isEnabled());
  const Light web = LightOf("ApacheStatusIndicator");
  EXPECT_EQ(web.answer, "unknown");
  EXPECT_FALSE(Coloured(web, kReadyRunningColour)) << web.text;
  EXPECT_NE(web.text.find("运行中，应答未确认"), std::string::npos) << web.text;
  EXPECT_EQ(LightOf("MysqlStatusIndicator").answer, "answered");
  const std::string panel = PanelText();
  EXPECT_EQ(panel.find("没有在端口"), std::string::npos) << panel;

  PollNow();
  EXPECT_EQ(LightOf("ApacheStatusIndicator").answer, "unknown");
  webAnswers = true;
  PollNow();
  const Light answered = LightOf("ApacheStatusIndicator");
  EXPECT_EQ(answered.answer, "answered");
  EXPECT_TRUE(Coloured(answered, kReadyRunningColour)) << answered.text;
}

// The language chosen during the wait is the one its lines are written in.
TEST_F(ReadyIndicators, TheWaitSpeaksTheLanguageChosenDuringIt) {
  WriteFile("runner/languages/en.ini", ReadFile("runner/languages/en.ini") +
                                           "[message]\n"
                                           "serversReady = Both servers answered in %s ms.\n");
  std::atomic<bool> held{false}, release{false};
  platform.exchangeHandler = [&](int, const std::string& request) {
    if (request.empty())
      return LoopbackReply{LoopbackReply::Outcome::kAnswered, std::string("\x4a\0\0\0\x0a", 5)};
    if (!held) {
      held = true;
      while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return LoopbackReply{LoopbackReply::Outcome::kAnswered, "HTTP/"};
  };
  ASSERT_TRUE(Create());
  Show();
  Button("ButtonRun")->click();
  while (!held) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  Action("MenuItemEn")->trigger();
  release = true;
  form->Gate().WaitIdle();
  const std::string panel = PanelText();
  EXPECT_NE(panel.find("Both servers answered in"), std::string::npos) << panel;
  EXPECT_EQ(panel.find("都已应答"), std::string::npos) << panel;
}

}  // namespace
}  // namespace qx::test
