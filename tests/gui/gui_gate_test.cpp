// The operation gate: nothing starts while a box or dialog is open or the
// window closes, whichever entry asks (the tray's popup menu is not blocked
// by Qt's modality); a close asked for during any job is kept and
// acknowledged; the error box of a failed start-up is read before the
// program ends; a dialog gone before its job's end is not called.
#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <thread>

#include "app/end_signal_quit.h"
#include "gui_fixture.h"

namespace qx::test {
namespace {

class Gate : public GuiTest {
 protected:
  // Opens the notification-area menu as the user does and clicks the entry.
  void ClickTrayEntry(const char* name) {
    auto* menu = Find<QMenu>("TrayMenu");
    QAction* entry = Action(name);
    ASSERT_TRUE(menu && entry);
    menu->popup(QPoint(10, 10));
    QCoreApplication::processEvents();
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
    bool greyed = false, startedFromMenu = true, startedFromStaleEntry = true;
    auto probe = [&] {
      ++probes;
      ClickTrayEntry(entry);
      greyed = !Action(entry)->isEnabled();
      startedFromMenu = form->Gate().Busy();
      // A menu opened before the box came: the entry is still enabled.
      Action(entry)->setEnabled(true);
      Action(entry)->trigger();
      startedFromStaleEntry = form->Gate().Busy();
    };
    open(c.box, probe);
    form->Gate().WaitIdle();
    ASSERT_GE(probes, 1);
    EXPECT_TRUE(greyed);
    EXPECT_FALSE(startedFromMenu);
    EXPECT_FALSE(startedFromStaleEntry);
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

// The program ends while the window waits in the notification area, where no
// close reaches it: the session ends (Qt quits), or a signal asks. What the
// window holds (the language, the access check) is saved all the same, after
// an operation under way has ended.
TEST_F(Gate, EndingTheProgramWithoutACloseSavesTheSettings) {
  // Windows asks no program to end by a signal; its session's end reaches the
  // program as the quit below.
  static const bool signalsEnd = QuitOnEndSignals(QCoreApplication::instance());
  for (bool bySignal : {false, true}) {
    if (bySignal && !signalsEnd) continue;
    for (bool duringJob : {false, true}) {
      SCOPED_TRACE(std::string(bySignal ? "signal" : "quit") + (duringJob ? ", during a job" : ""));
      TearDown();
      SetUp();
      desktop.trayAvailable = true;
      ASSERT_TRUE(Create());
      Show();
      Trigger("MenuItemEn");
      QTest::mouseClick(Find<QCheckBox>("apacheAuthToggle"), Qt::LeftButton, {}, QPoint(5, 5));
      form->Gate().WaitIdle();
      ASSERT_FALSE(rt->records().userConfig.EnableApacheAuth);
      form->setWindowState(Qt::WindowMinimized);
      for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
      ASSERT_FALSE(form->isVisible());
      std::filesystem::remove(root + "runner/config.user.json");

      std::atomic<bool> release{false};
      std::thread letGo;
      if (duringJob) {
        platform.handler = [&](const ProcessRequest& req) {
          if (req.commandLine.rfind("net start", 0) == 0)
            while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
          return Answer(req);
        };
        form->ButtonRunClick();
        ASSERT_TRUE(form->Gate().Busy());
        letGo = std::thread([&] {
          std::this_thread::sleep_for(std::chrono::milliseconds(200));
          release = true;
        });
      }
      if (bySignal) {
        std::raise(SIGTERM);
      } else {
        QTimer::singleShot(0, [] { QCoreApplication::quit(); });
      }
      QCoreApplication::exec();
      if (letGo.joinable()) letGo.join();
      EXPECT_FALSE(form->Gate().Busy());
      const std::string saved = ReadFile("runner/config.user.json");
      EXPECT_NE(saved.find("\"en\""), std::string::npos) << saved;
      EXPECT_NE(saved.find("\"EnableApacheAuth\": false"), std::string::npos) << saved;
    }
  }
}

}  // namespace
}  // namespace qx::test
