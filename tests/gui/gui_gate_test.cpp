// The operation gate: nothing starts while a box or dialog is open or the
// window closes, whichever entry asks (the tray's popup menu is not blocked
// by Qt's modality); a close asked for during any job is kept and
// acknowledged; the error box of a failed start-up is read before the
// program ends; a dialog gone before its job's end is not called.
#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <csignal>
#include <ctime>
#include <filesystem>
#include <thread>

#include "gui_fixture.h"

namespace qx::test {
namespace {

class Gate : public GuiTest {
 protected:
  // Opens the notification-area menu as the user does and clicks the entry;
  // enabledWhenShown tells whether the open menu showed it enabled.
  void ClickTrayEntry(const char* name, bool* enabledWhenShown = nullptr) {
    auto* menu = Find<QMenu>("TrayMenu");
    QAction* entry = Action(name);
    ASSERT_TRUE(menu && entry);
    menu->popup(QPoint(10, 10));
    QCoreApplication::processEvents();
    if (enabledWhenShown) *enabledWhenShown = entry->isEnabled();
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(entry).center());
    menu->hide();
    QCoreApplication::processEvents();
  }
  size_t CountOf(const std::string& prefix) const {
    size_t n = 0;
    for (const auto& c : Commands()) n += c.rfind(prefix, 0) == 0;
    return n;
  }
  size_t ServiceCommands() const { return CountOf("net start ") + CountOf("net stop "); }
};

// Each box or dialog the user may be reading while the tray menu is open: its
// Run or Stop entry is grey, and the handler refuses should the menu have been
// opened before the box (an entry still enabled).
TEST_F(Gate, TheTrayStartsNothingUnderABoxOrDialog) {
  enum Box { kExitTip, kSaveFailed, kPortDialog, kAccessDialog, kInputBox };
  const struct Case {
    const char* name;
    bool running;
    Box box;
  } cases[] = {
      {"the exit tip while the window closes", true, kExitTip},
      {"the settings file cannot be saved", false, kSaveFailed},
      {"the port dialog", false, kPortDialog},
      {"the access dialog", false, kAccessDialog},
      {"the command runner's input box", false, kInputBox},
  };
  // Opens the box or dialog; under it, probe() plays the user at the tray.
  auto open = [this](Box box, const std::function<void()>& probe) {
    switch (box) {
      case kExitTip:
        desktop.whileOnScreen = probe;
        form->close();
        break;
      case kSaveFailed:
        // A folder where the file should be: no write replaces it, even for root.
        std::filesystem::remove(root + "runner/config.user.json");
        std::filesystem::create_directory(root + "runner/config.user.json");
        desktop.onModal = [this, probe](QDialog*) {
          desktop.whileOnScreen = probe;
          QTest::mouseClick(Find<QPushButton>("Button1"), Qt::LeftButton);
          desktop.whileOnScreen = nullptr;
        };
        Trigger("MenuItem2");
        break;
      case kPortDialog:
        desktop.onModal = [this, probe](QDialog*) {
          probe();
          QTest::mouseClick(Find<QPushButton>("Button1"), Qt::LeftButton);
        };
        Trigger("MenuItem2");
        break;
      case kAccessDialog:
        desktop.onModal = [this, probe](QDialog*) {
          probe();
          QTest::mouseClick(Find<QPushButton>("ConfirmButton"), Qt::LeftButton);
          form->Gate().WaitIdle();
        };
        QTest::mouseClick(Find<QLabel>("apacheAuthChangeBtn"), Qt::LeftButton);
        break;
      case kInputBox:
        desktop.whileOnScreen = probe;
        desktop.inputAnswers = {std::string("cmd.exe /c \"echo hi\"")};
        Trigger("MenuItemRunCommands");
        break;
    }
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    WriteConfigIni("", 1);
    if (c.running)
      world.Set({{"apacheqx", ServiceWorld::Running}, {"mysqlqx", ServiceWorld::Running}});
    ASSERT_TRUE(Create());
    Show();
    const char* entry = c.running ? "TrayItemStop" : "TrayItemRun";
    const size_t before = ServiceCommands();
    int probes = 0;
    bool shownEnabled = true, startedFromMenu = true, startedFromStaleEntry = true;
    // What the buttons say: a refused entry leaves them as they were.
    using Look = std::vector<std::pair<bool, std::string>>;
    auto buttons = [this] {
      Look look;
      for (const char* name : {"ButtonRun", "ButtonStop", "ButtonVisit"})
        look.emplace_back(Button(name)->isEnabledTo(form.get()),
                          Button(name)->text().toStdString());
      return look;
    };
    Look shown, afterMenu, afterStaleEntry;
    auto probe = [&] {
      ++probes;
      shown = buttons();
      // Read as the menu shows it: a job wrongly started by the click would
      // grey the entry itself.
      ClickTrayEntry(entry, &shownEnabled);
      startedFromMenu = form->Gate().Busy();
      afterMenu = buttons();
      // A menu opened before the box came: the entry is still enabled.
      Action(entry)->setEnabled(true);
      Action(entry)->trigger();
      startedFromStaleEntry = form->Gate().Busy();
      afterStaleEntry = buttons();
    };
    open(c.box, probe);
    form->Gate().WaitIdle();
    ASSERT_GE(probes, 1);
    EXPECT_FALSE(shownEnabled);
    EXPECT_FALSE(startedFromMenu);
    EXPECT_FALSE(startedFromStaleEntry);
    EXPECT_EQ(afterMenu, shown);
    EXPECT_EQ(afterStaleEntry, shown);
    EXPECT_EQ(ServiceCommands(), before) << PanelText();
    if (std::filesystem::is_directory(root + "runner/config.user.json"))
      std::filesystem::remove(root + "runner/config.user.json");
  }
}

// Closing during the access dialog's job: the window closes once the job has
// ended, and nothing later closes it unasked.
TEST_F(Gate, ACloseDuringADialogsJobIsKept) {
  ASSERT_TRUE(Create());
  Show();
  std::atomic<bool> release{false};
  platform.handler = [&](const ProcessRequest& req) {
    if (req.commandLine.find("htpasswd") != std::string::npos)
      while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return Answer(req);
  };
  bool deferred = false;
  desktop.onModal = [&](QDialog*) {
    Find<QLineEdit>("authAccountInput")->setText("admin");
    QTest::mouseClick(Find<QPushButton>("ConfirmButton"), Qt::LeftButton);
    ASSERT_TRUE(form->Gate().Busy());
    deferred = !form->close();
    release = true;
    form->Gate().WaitIdle();
  };
  std::filesystem::remove(root + "runner/config.user.json");
  QTest::mouseClick(Find<QLabel>("apacheAuthChangeBtn"), Qt::LeftButton);
  form->Gate().WaitIdle();
  EXPECT_TRUE(deferred);
  EXPECT_FALSE(form->isVisible()) << "the close asked for during the dialog's job was dropped";
  EXPECT_TRUE(std::filesystem::exists(root + "runner/config.user.json"));
  EXPECT_NE(ReadFile("runner/config.user.json").find("admin"), std::string::npos);
}

// A close during a long job: acknowledged at once in the status bar, and in the
// panel on a line of its own once the line under way has ended.
TEST_F(Gate, ACloseDuringAJobIsAcknowledgedAtOnce) {
  // Registered from another folder: the start asks before it reinstalls.
  world["apacheqx"].binaryPath = "C:\\other_stack\\apache\\bin\\httpd.exe -k runservice";
  ASSERT_TRUE(Create());
  Show();
  std::string statusLine, panelAtClose;
  desktop.duringQuestion = [&](const std::string&) {
    if (!statusLine.empty()) return;
    EXPECT_FALSE(form->close());
    statusLine = form->statusBar()->currentMessage().toStdString();
    panelAtClose = PanelText();
  };
  desktop.answers = {false};
  Button("ButtonRun")->click();
  form->Gate().WaitIdle();
  EXPECT_EQ(statusLine, "当前操作完成后窗口将关闭。");
  EXPECT_EQ(panelAtClose.find("当前操作完成后窗口将关闭"), std::string::npos);
  EXPECT_FALSE(form->isVisible());
}

// A start-up that fails with an error: the tray's Exit chosen while its box is
// on screen neither closes the box unread nor saves the settings.
TEST_F(Gate, TrayExitDuringTheStartUpErrorBoxWaitsForTheBox) {
  platform.handler = [this](const ProcessRequest& req) -> ProcessResult {
    if (req.commandLine.rfind("sc query", 0) == 0) throw ProcessStartError("no sc here", 2);
    return Answer(req);
  };
  WriteFile("runner/config.user.json", "{\"language\": \"zh_cn\", \"apachePort\": 80}");
  const std::string settings = ReadFile("runner/config.user.json");
  int exits = 0;
  desktop.whileOnScreen = [&] {
    ++exits;
    ClickTrayEntry("TrayItemExit");
    Action("TrayItemExit")->setEnabled(true);
    Action("TrayItemExit")->trigger();
  };
  EXPECT_FALSE(Create());
  EXPECT_EQ(exits, 1);
  ASSERT_EQ(desktop.messages.size(), 1u);
  EXPECT_EQ(desktop.unseenBoxes, 0);
  EXPECT_EQ(ReadFile("runner/config.user.json"), settings) << "a failed start-up saved";
}

// The dialogs go before the window in the program; a dialog gone while its job
// runs is not called when the job ends.
TEST_F(Gate, ADialogGoneBeforeItsJobEndsIsNotCalled) {
  ASSERT_TRUE(Create());
  std::atomic<bool> entered{false}, release{false};
  platform.handler = [&](const ProcessRequest& req) {
    if (req.commandLine.find("htpasswd") != std::string::npos) {
      entered = true;
      while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      ProcessResult r;
      r.exitCode = 1;  // the job fails: its completion would show a box
      return r;
    }
    return Answer(req);
  };
  desktop.onModal = [&](QDialog*) {
    QTest::mouseClick(Find<QPushButton>("ConfirmButton"), Qt::LeftButton);
  };
  QTest::mouseClick(Find<QLabel>("apacheAuthChangeBtn"), Qt::LeftButton);
  while (!entered) QCoreApplication::processEvents();
  authDialog.reset();
  release = true;
  form->Gate().WaitIdle();
  EXPECT_TRUE(desktop.messages.empty());
}

// The CPU time this thread has used, in milliseconds.
int64_t ThreadCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<int64_t>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

// The bounded wait for a job sleeps between events: the window's thread
// burns no core while the job takes its time, and the wait still ends at its
// bound, or as soon as the job has.
TEST_F(Gate, TheBoundedWaitForAJobSleeps) {
  ASSERT_TRUE(Create());
  std::atomic<bool> entered{false}, release{false};
  platform.handler = [&](const ProcessRequest& req) {
    if (req.commandLine.rfind("net start", 0) == 0 && !entered) {
      entered = true;
      while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return Answer(req);
  };
  form->ButtonRunClick();
  while (!entered) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  const int64_t cpu = ThreadCpuMs();
  QElapsedTimer took;
  took.start();
  EXPECT_FALSE(form->Gate().WaitIdleFor(400));
  EXPECT_GE(took.elapsed(), 390);
  EXPECT_LT(took.elapsed(), 2000);
  EXPECT_LT(ThreadCpuMs() - cpu, 40) << "the wait spun";
  QTimer::singleShot(20, [&] { release = true; });
  took.restart();
  EXPECT_TRUE(form->Gate().WaitIdleFor(5000));
  EXPECT_LT(took.elapsed(), 4000);
}

// A start that ends while the program waits for its jobs on the way out
// begins no wait for the servers' answers (it would hold the end up to 15 s
// more), and its lights claim no answer.
TEST_F(Gate, AStartEndingDuringTheEndsWaitAsksNoServer) {
  ASSERT_TRUE(Create());
  Show();
  std::atomic<bool> entered{false}, release{false};
  platform.handler = [&](const ProcessRequest& req) {
    if (req.commandLine == "net start mysqlqx" && !entered) {
      entered = true;
      while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return Answer(req);
  };
  const size_t asked = platform.exchangedPorts.size();
  form->ButtonRunClick();
  while (!entered) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  // Let go once the end's wait has begun.
  QTimer::singleShot(0, [&] { release = true; });
  form->EndJobs();
  EXPECT_TRUE(release);
  EXPECT_EQ(platform.exchangedPorts.size(), asked);
  for (const char* light : {"ApacheStatusIndicator", "MysqlStatusIndicator"})
    EXPECT_NE(Find<QLabel>(light)->property("answer").toString().toStdString(), "awaited");
}

// The program ends while the window waits in the notification area, where no
// close reaches it: the session ends (Qt quits), or a signal asks. What the
// window holds (the language, the access check) is saved all the same, after
// an operation under way has ended: the end comes while the job is in its
// step, and the step ends only once the program has asked the job to end.
TEST_F(Gate, EndingTheProgramWithoutACloseSavesTheSettings) {
  // Windows asks no program to end by a signal; its session's end reaches the
  // program as the quit below.
  const bool signalsEnd = RouteEndSignals();
  for (bool bySignal : {false, true}) {
    if (bySignal && !signalsEnd) continue;
    for (bool duringJob : {false, true}) {
      SCOPED_TRACE(std::string(bySignal ? "signal" : "quit") + (duringJob ? ", during a job" : ""));
      TearDown();
      SetUp();
      ASSERT_NO_FATAL_FAILURE(LeaveAsTheUserDoes(false));

      std::atomic<bool> entered{false}, endedAfterTheAsk{false};
      if (duringJob) {
        platform.handler = [&](const ProcessRequest& req) {
          if (req.commandLine.rfind("net start", 0) == 0 && !entered) {
            entered = true;
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (!rt->cutRequested && std::chrono::steady_clock::now() < until)
              std::this_thread::sleep_for(std::chrono::milliseconds(1));
            endedAfterTheAsk = rt->cutRequested.load();
          }
          return Answer(req);
        };
        form->ButtonRunClick();
        ASSERT_TRUE(form->Gate().Busy());
        while (!entered) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
      }
      if (bySignal) {
        std::raise(SIGTERM);
      } else {
        QTimer::singleShot(0, [] { QCoreApplication::quit(); });
      }
      QCoreApplication::exec();
      EXPECT_EQ(endedAfterTheAsk, duringJob);
      EXPECT_FALSE(form->Gate().Busy());
      ExpectLeftSaved();
    }
  }
}

}  // namespace
}  // namespace qx::test
