// The program ends without the window being closed: the session ends (Qt's
// event loop is told to quit and the process goes soon after) or a signal
// asks. No box is answered for the user and none opens; the job under way is
// told to end at its next step, a command without a time limit is ended, and
// the settings the window holds are saved once the job has ended.
#include <QCheckBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <thread>

#include "gui_fixture.h"

namespace qx::test {
namespace {

class End : public GuiTest {
 protected:
  // The session's end reaches the program as a quit of its event loop.
  static void EndBy(bool signal) {
    if (signal)
      std::raise(SIGTERM);
    else
      QTimer::singleShot(0, [] { QCoreApplication::quit(); });
    QCoreApplication::exec();
  }
  // Runs on the worker until told, or for a long while should nothing tell.
  static void WaitFor(const std::atomic<bool>& told) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(12);
    while (!told && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
};

// A job that would run past the session's wait: a backup, whose script has no
// time limit and is ended; a stop, one of whose steps takes long and is let
// finish, the next step not begun. The settings are saved before the event
// loop has ended, and without the whole wait.
TEST_F(End, AJobLongerThanTheWaitIsToldToEndAndTheSettingsAreSavedOnceItHas) {
  const bool signalsEnd = RouteEndSignals();
  for (bool backup : {true, false}) {
    for (bool bySignal : {false, true}) {
      if (bySignal && !signalsEnd) continue;
      SCOPED_TRACE(std::string(backup ? "backup" : "stop") + (bySignal ? ", signal" : ", quit"));
      TearDown();
      SetUp();
      WriteConfigIni("backfile = bin/backup.php\n");
      world.Set({{"apacheqx", ServiceWorld::Running}, {"mysqlqx", ServiceWorld::Running}});
      ASSERT_NO_FATAL_FAILURE(LeaveAsTheUserDoes(false));
      std::atomic<bool> entered{false};
      platform.handler = [&](const ProcessRequest& req) {
        const bool slow = backup ? req.commandLine.find("backup.php") != std::string::npos
                                 : req.commandLine == "net stop apacheqx";
        if (slow) {
          entered = true;
          // The script runs until its process is ended; the stop's step
          // ends by itself, once the program has asked the job to end.
          if (backup && req.cut) WaitFor(*req.cut);
          if (!backup) WaitFor(rt->cutRequested);
        }
        return Answer(req);
      };
      if (backup)
        Action("MenuItemBackup")->trigger();
      else
        Button("ButtonStop")->click();
      while (!entered) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
      QElapsedTimer took;
      took.start();
      EndBy(bySignal);
      EXPECT_LT(took.elapsed(), 4000);
      ExpectLeftSaved();
      EXPECT_FALSE(Ran("net stop mysqlqx")) << "the stop went on past its step";
      EXPECT_TRUE(desktop.messages.empty()) << desktop.messages.front();
    }
  }
}

// A signal while the window is on screen: a question a job asks stays until
// the user answers it, nothing answers it for them, the exit tip does not
// open, and the program ends once the job has; a settings file that cannot
// be written opens no box either, on any way out.
TEST_F(End, ASignalAnswersNoBoxAndOpensNone) {
  const bool signalsEnd = RouteEndSignals();
  if (!signalsEnd) GTEST_SKIP() << "no signal ends a program here";
  enum Under { kQuestion, kRunningServices, kUnwritableSettings };
  for (Under under : {kQuestion, kRunningServices, kUnwritableSettings}) {
    SCOPED_TRACE(under == kQuestion          ? "a job's question on screen"
                 : under == kRunningServices ? "the services running (the exit tip)"
                                             : "the settings cannot be written");
    TearDown();
    SetUp();
    if (under == kQuestion) {
      // Registered from another folder: the start asks before it reinstalls.
      world["apacheqx"].binaryPath = "C:\\other_stack\\apache\\bin\\httpd.exe -k runservice";
    } else {
      world.Set({{"apacheqx", ServiceWorld::Running}, {"mysqlqx", ServiceWorld::Running}});
    }
    ASSERT_NO_FATAL_FAILURE(LeaveAsTheUserDoes(true));
    if (under == kQuestion) {
      bool signalled = false;
      desktop.whileOnScreen = [&] {
        if (signalled) return;
        signalled = true;
        std::raise(SIGTERM);
      };
      desktop.answers = {false};
      Button("ButtonRun")->click();
      QCoreApplication::exec();
      EXPECT_EQ(desktop.questions.size(), 1u);
      EXPECT_TRUE(signalled);
    } else {
      if (under == kUnwritableSettings) {
        // A folder where the file should be: no write replaces it, even for root.
        std::filesystem::create_directory(root + "runner/config.user.json");
      }
      EndBy(true);
    }
    EXPECT_EQ(desktop.unseenBoxes, 0);
    EXPECT_TRUE(desktop.messages.empty()) << desktop.messages.front();
    if (under == kUnwritableSettings)
      std::filesystem::remove(root + "runner/config.user.json");
    else
      ExpectLeftSaved();
  }
}

// The session's end with a settings file that cannot be written: when the
// session manager asks to save, and when the event loop ends. The failure is
// traced; no box opens that nobody would see.
TEST_F(End, TheSessionsEndOpensNoBoxWhenTheSettingsCannotBeWritten) {
  ASSERT_NO_FATAL_FAILURE(LeaveAsTheUserDoes(false));
  std::filesystem::create_directory(root + "runner/config.user.json");
  form->SaveBeforeQuit(false);
  EXPECT_TRUE(desktop.messages.empty()) << desktop.messages.front();
  EndBy(false);
  EXPECT_EQ(desktop.unseenBoxes, 0);
  EXPECT_TRUE(desktop.messages.empty()) << desktop.messages.front();
  std::filesystem::remove(root + "runner/config.user.json");
}

// A second signal while the user has not answered yet: the program ends at
// once, with what the window holds saved (the job waits on the box, so the
// records are whole and the window's to read).
TEST_F(End, ASecondSignalEndsTheProgramAfterSavingWhatItCan) {
  if (!RouteEndSignals()) GTEST_SKIP() << "no signal ends a program here";
  world["apacheqx"].binaryPath = "C:\\other_stack\\apache\\bin\\httpd.exe -k runservice";
  ASSERT_NO_FATAL_FAILURE(LeaveAsTheUserDoes(true));
  desktop.boxMs = 60000;  // the user is away
  int asks = 0;
  desktop.whileOnScreen = [&] {
    if (asks > 0) return;
    ++asks;
    std::raise(SIGTERM);
    EXPECT_TRUE(QTest::qWaitFor([&] { return form->EndingUnasked(); }, 2000));
    ++asks;
    std::raise(SIGTERM);
  };
  QElapsedTimer took;
  took.start();
  Button("ButtonRun")->click();
  QCoreApplication::exec();
  EXPECT_EQ(asks, 2);
  EXPECT_LT(took.elapsed(), 20000);
  ExpectLeftSaved();
  // Ended by the second signal, the question went unanswered: the user asked
  // twice for the end.
  EXPECT_EQ(desktop.unseenBoxes, 1);
  desktop.unseenBoxes = 0;
}

}  // namespace
}  // namespace qx::test
