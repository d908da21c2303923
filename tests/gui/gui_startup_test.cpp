// Start-up and the window as laid out at creation.
#include <QCheckBox>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QScreen>
#include <QSystemTrayIcon>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "gui_fixture.h"

namespace qx::test {
namespace {

using Startup = GuiTest;

// Build() makes the window without running start-up, so the expectations up to Show() describe the
// creation defaults. The sizes that settle at the first show are checked last.
TEST_F(Startup, WindowIsLaidOutWithItsControlsAndMenu) {
  Build();  // the window as it first shows, before start-up has read anything
  EXPECT_EQ(form->objectName(), "MainForm");
  EXPECT_EQ(form->windowTitle().toStdString(), "Quorix集成运行环境");
  EXPECT_EQ(form->minimumSize(), QSize(550, 130));

  // One row per button. The left edges step by 136, the 112 px width plus a 24 px gap: 15, 151,
  // 287, 423. A button that is widened or moved has to keep this spacing or the table must change
  // with it.
  struct ButtonRow {
    const char* name;
    const char* caption;
    int x;
    bool enabled;
  };
  for (const ButtonRow& b :
       {ButtonRow{"ButtonRun", "启动", 15, true}, ButtonRow{"ButtonVisit", "访问", 151, false},
        ButtonRow{"ButtonStop", "已停止", 287, false},
        ButtonRow{"ButtonQxOffical", "官网", 423, true}}) {
    QPushButton* button = Button(b.name);
    // ASSERT leaves the test on a missing button, since the lines below dereference the pointer.
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text().toStdString(), b.caption) << b.name;
    EXPECT_EQ(button->geometry(), QRect(b.x, 11, 112, 40)) << b.name;
    EXPECT_EQ(button->isEnabled(), b.enabled) << b.name;
  }
  auto* memo = Find<QPlainTextEdit>("MemoMessager");
  EXPECT_TRUE(memo->isReadOnly());
  EXPECT_EQ(memo->font().pixelSize(), 15);
  EXPECT_TRUE(Find<QCheckBox>("apacheAuthToggle")->isChecked());
  for (const char* name : {"apacheAuthLabel", "apacheAuthChangeBtn", "copyAuthPassword"})
    EXPECT_EQ(Find<QLabel>(name)->contentsMargins(), QMargins(5, 4, 5, 2)) << name;

  // An empty shortcut in a row is a real expectation: it compares equal only to an action with no
  // shortcut, so adding a key to such an entry fails here.
  struct MenuRow {
    const char* name;
    const char* caption;
    QKeySequence shortcut;
    bool visible;
  };
  // Two rows expect a hidden entry, MenuItemRunCommands and MenuItemAll3Log.
  // DebugModeShowsTheCommandRunner covers the setting that brings the first one out.
  const MenuRow menu[] = {
      {"MenuItemRunCommands", "执行命令", {}, false},
      {"MenuItem2", "配置端口", {}, true},
      {"MenuItemViewService", "查看服务", QKeySequence(Qt::CTRL | Qt::Key_V), true},
      {"MenuItemUninstallService", "卸载服务", QKeySequence(Qt::CTRL | Qt::Key_U), true},
      {"MenuItemChangeAuthAccount", "访问验证账号", {}, true},
      {"MenuItemConfirmMysqlPassword", "数据库密码", {}, true},
      {"MenuItemProductLog", "站点日志", {}, true},
      {"MenuItemAll3Log", "New Item33", {}, false},
      {"MenuItemApacheLog", "Apache 日志", {}, true},
      {"MenuItemInitBat", "生成脚本", QKeySequence(Qt::CTRL | Qt::Key_I), true},
      {"MenuItemDatabase", "数据库", QKeySequence(Qt::CTRL | Qt::Key_D), true},
      {"MenuItemBackup", "备份", QKeySequence(Qt::CTRL | Qt::Key_B), true},
      {"MenuItemOfficialSite", "Quorix官网", QKeySequence(Qt::CTRL | Qt::Key_O), true},
      {"MenuItemFaq", "常见问题", QKeySequence(Qt::CTRL | Qt::Key_F), true},
      {"MenuItemForum", "官方论坛", QKeySequence(Qt::CTRL | Qt::Key_T), true},
      {"MenuItemExit", "退出", {}, true},
  };
  for (const MenuRow& m : menu) {
    QAction* a = Action(m.name);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->text().toStdString(), m.caption) << m.name;
    EXPECT_EQ(a->shortcut(), m.shortcut) << m.name;
    EXPECT_EQ(a->isVisible(), m.visible) << m.name;
  }
  // Top-level order of the menu bar.
  std::vector<std::string> top;
  // QWidget::actions() returns hidden actions too, so 执行命令 still heads the expected list although
  // it is not shown.
  for (QAction* a : form->menuBar()->actions()) top.push_back(a->text().toStdString());
  EXPECT_EQ(top, (std::vector<std::string>{"执行命令", "服务", "密码", "日志", "工具", "语言",
                                           "帮助", "退出"}));
  EXPECT_EQ(Action("MenuItemEn")->data().toString(), "en");

  Show();
  EXPECT_EQ(form->centralWidget()->size(), QSize(551, 365));
  // The panel starts at y 64, below the buttons, which end at 11 + 40 = 51. It ends at 64 + 258 =
  // 322, inside the client height of 365.
  EXPECT_EQ(memo->geometry(), QRect(8, 64, 531, 258));
}

// The bars are measured at the first show, and the window grows around its
// client area there: it stays centred where it was placed.
TEST_F(Startup, TheFirstShowKeepsTheWindowCentred) {
  Build();
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  Show();
  EXPECT_EQ(form->centralWidget()->size(), QSize(551, 365));
  // Measured on the frame, not the client area, so the title bar counts. Integer centres can be a
  // pixel off when sizes differ in parity; a distance of 1 allows that on one axis, while (1, 1)
  // adds up to 2 and fails.
  const QPoint off = form->frameGeometry().center() - screen.center();
  EXPECT_LE(off.manhattanLength(), 1)
      << off.x() << "," << off.y() << " bars " << form->height() - 365;
}

TEST_F(Startup, TheWindowShowsAtOnceAndIsLockedUntilTheStepsEnd) {
  // The first status query hangs until the test lets it go.
  std::atomic<bool> entered{false}, release{false};
  // The handler runs on the worker thread while the test goes on here, hence the atomics.
  // exchange() returns the old value, so the first status query finds false and waits, and later
  // ones find true and pass straight through. Other commands stop at the prefix test and leave the
  // flag alone.
  platform.handler = [&](const ProcessRequest& req) {
    if (req.commandLine.rfind("sc query", 0) == 0 && !entered.exchange(true))
      while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return Answer(req);
  };
  // Written before Build(), because the window takes its language from this file before it is
  // shown.
  WriteFile("runner/config.user.json", "{\"language\": \"en\"}");
  Build();
  Show();
  // From here until release is set, use EXPECT and not ASSERT: an early return would destroy the
  // two flags while the worker is still spinning on them.
  form->StartUp();
  while (!entered) QCoreApplication::processEvents();
  // A few more rounds deliver what the worker posted before it blocked, so that the panel text can
  // be checked.
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();

  // Up and answering, in the user's language from the first frame (read from
  // the files before the show), every control locked, and the lines so far
  // already in the panel.
  EXPECT_TRUE(form->isVisible());
  EXPECT_FALSE(form->StartupDone());
  // rfind with position 0 looks at the start alone, which makes it a prefix test; the version that
  // follows the name is left open.
  EXPECT_EQ(form->windowTitle().toStdString().rfind("QuorixEN Runtime ", 0), 0u)
      << form->windowTitle().toStdString();
  EXPECT_EQ(Button("ButtonRun")->text().toStdString(), "Start");
  EXPECT_EQ(Menu("MenuItemService")->title().toStdString(), "Service");
  EXPECT_EQ(Action("MenuItemExit")->text().toStdString(), "Exit");
  for (const char* b : {"ButtonRun", "ButtonQxOffical"}) EXPECT_FALSE(Button(b)->isEnabled()) << b;
  EXPECT_FALSE(form->menuBar()->isEnabled());
  EXPECT_NE(PanelText().find("控制面板 "), std::string::npos) << PanelText();
  EXPECT_FALSE(form->close());  // the close box waits for the steps
  EXPECT_TRUE(form->isVisible());
  // Taken after the close request, as the mark behind which the closing notice has to appear.
  const std::string before = PanelText();

  // Lets the worker leave its loop. WaitIdle() then has to return before the test ends, since the
  // handler refers to local variables.
  release = true;
  form->Gate().WaitIdle();
  // The click was not ignored: the panel says the window will close, on a
  // line of its own, in the user's language (the catalogue's default here).
  const std::string after = PanelText();
  const size_t said = after.find("\n当前操作完成后窗口将关闭。\n");
  EXPECT_NE(said, std::string::npos) << after;
  // The searched text begins with a line break, which may be the last character of the earlier
  // panel text. With 40 bytes before, that break sits at 39, so 39 is still a valid position. The
  // check for npos above is needed as well, because npos would pass this comparison.
  EXPECT_GE(said, before.size() - 1) << after;
  EXPECT_TRUE(form->StartupDone());
  // Start-up lines stay in Simplified Chinese; the window then takes the
  // user's language, the state found, and the pending close.
  EXPECT_NE(PanelText().find("当前目录："), std::string::npos) << PanelText();
  EXPECT_EQ(Button("ButtonRun")->text().toStdString(), "Start");
  EXPECT_EQ(form->windowTitle().toStdString().rfind("QuorixEN Runtime ", 0), 0u);
  EXPECT_FALSE(form->isVisible());
  EXPECT_TRUE(std::filesystem::exists(root + "runner/config.user.json"));
}

TEST_F(Startup, FirstPanelLineIsTheVersionBelowAnEmptyLine) {
  ASSERT_TRUE(Create());
  const std::string text = PanelText();
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(text[0], '\n');
  // Cuts out the second line. For "\nabc\n" the next break is at 4, which gives a length of 3 and
  // "abc". Without a second break the length is huge and substr clamps it to the end.
  EXPECT_EQ(text.substr(1, text.find('\n', 1) - 1).rfind("控制面板 ", 0), 0u) << text;
}

TEST_F(Startup, BadProgramFolderEndsBeforeAnyServiceIsQueried) {
  const std::string bad = root + "web-stack/";
  folder->MakeDir("web-stack/runner");
  // The whole runner folder is copied, so its files exist at the new place too and the path is
  // what start-up has to object to.
  CopyTree(root + "runner", bad + "runner");
  platform.programPath = bad + "QuorixRunner";
  EXPECT_FALSE(Create());
  ASSERT_EQ(desktop.messages.size(), 1u);
  EXPECT_NE(desktop.messages[0].find("程序所在路径"), std::string::npos);
  // Looks for the text anywhere in each command, so a service query wrapped in a longer command
  // line would be caught too.
  for (const auto& c : Commands()) EXPECT_EQ(c.find("sc "), std::string::npos) << c;
}

TEST_F(Startup, DecliningTheRuntimeEndsWithoutAMessage) {
  platform.handler = [this](const ProcessRequest& req) {
    // An empty result stands for a detector that reports nothing, which makes start-up ask its one
    // question. The answer below is no, and the refusal must not raise a message on top of it.
    if (req.commandLine.find("vc_detector") != std::string::npos) return ProcessResult{};
    return Answer(req);
  };
  desktop.answers = {false};
  EXPECT_FALSE(Create());
  EXPECT_EQ(desktop.questions.size(), 1u);
  EXPECT_TRUE(desktop.messages.empty());
}

TEST_F(Startup, AnErrorDuringStartUpIsShownAndEndsTheProgram) {
  platform.handler = [this](const ProcessRequest& req) -> ProcessResult {
    // The exception stands for a program that cannot be started at all, as opposed to one that
    // runs and returns an error code. The message has to name the command that failed.
    if (req.commandLine.rfind("sc query", 0) == 0) throw ProcessStartError("no sc here", 2);
    return Answer(req);
  };
  EXPECT_FALSE(Create());
  ASSERT_EQ(desktop.messages.size(), 1u);
  EXPECT_NE(desktop.messages[0].find("sc query"), std::string::npos) << desktop.messages[0];
}

TEST_F(Startup, ButtonStateFollowsBothServicesAtStart) {
  // running means both services run. With Apache running and MySQL stopped it is false, so Run is
  // enabled while Stop and Visit are not.
  struct Case {
    ServiceWorld::State apache, mysql;
    bool running;
  };
  for (const Case& c : {Case{ServiceWorld::Running, ServiceWorld::Running, true},
                        Case{ServiceWorld::Running, ServiceWorld::Stopped, false},
                        Case{ServiceWorld::NotInstalled, ServiceWorld::Running, false}}) {
    SCOPED_TRACE(std::to_string(c.apache) + "/" + std::to_string(c.mysql));
    // GoogleTest sets the fixture up once per test, so each case rebuilds it by hand. Ending on
    // SetUp() leaves a live fixture for the framework's own TearDown().
    TearDown();
    SetUp();
    world.Set({{"apacheqx", c.apache}, {"mysqlqx", c.mysql}});
    ASSERT_TRUE(Create());
    EXPECT_EQ(Button("ButtonRun")->isEnabled(), !c.running);
    EXPECT_EQ(Button("ButtonStop")->isEnabled(), c.running);
    EXPECT_EQ(Button("ButtonVisit")->isEnabled(), c.running);
    if (c.running) {
      EXPECT_EQ(Button("ButtonStop")->text().toStdString(), "停止");
    }
  }
}

TEST_F(Startup, DebugModeShowsTheCommandRunner) {
  for (int mode : {0, 1}) {
    TearDown();
    SetUp();
    // Has to come after SetUp() and before Create(), which reads the configuration.
    WriteConfigIni("", mode);
    ASSERT_TRUE(Create());
    EXPECT_EQ(Action("MenuItemRunCommands")->isVisible(), mode > 0) << mode;
  }
}

TEST_F(Startup, ScriptEntriesFollowTheConfiguredScriptsAndFlowChartTheProduct) {
  WriteConfigIni("backfile = bin/backup.php\n");
  ASSERT_TRUE(Create());
  EXPECT_TRUE(Action("MenuItemBackup")->isEnabled());
  EXPECT_FALSE(Action("MenuItemInitBat")->isEnabled());
  EXPECT_TRUE(Action("MenuItemFlowChart")->isVisible());
  TearDown();
  SetUp();
  // Replaces the configuration with another product that sets initbat and no backfile, so both
  // script entries swap their state and the flow chart entry disappears.
  WriteFile("runner/config.ini", "[product]\nid = shop\ninitbat = bin/init.bat\n");
  folder->MakeDir("shop/www");
  ASSERT_TRUE(Create());
  EXPECT_FALSE(Action("MenuItemBackup")->isEnabled());
  EXPECT_TRUE(Action("MenuItemInitBat")->isEnabled());
  EXPECT_FALSE(Action("MenuItemFlowChart")->isVisible());
}

TEST_F(Startup, ClosingSavesSettingsAndWarnsOnlyWhileRunning) {
  for (bool running : {false, true}) {
    TearDown();
    SetUp();
    if (running)
      world.Set({{"apacheqx", ServiceWorld::Running}, {"mysqlqx", ServiceWorld::Running}});
    ASSERT_TRUE(Create());
    Show();
    // Removed after start-up, so that finding the file below proves that closing wrote it.
    std::filesystem::remove(root + "runner/config.user.json");
    Trigger("MenuItemExit");
    EXPECT_FALSE(form->isVisible());
    EXPECT_TRUE(std::filesystem::exists(root + "runner/config.user.json"));
    EXPECT_EQ(desktop.messages.size(), running ? 1u : 0u) << running;
  }
}

TEST_F(Startup, MinimisingGoesToTheNotificationAreaAndTheIconRestores) {
  desktop.trayAvailable = true;
  ASSERT_TRUE(Create());
  Show();
  auto* tray = form->findChild<QSystemTrayIcon*>("TrayIcon1");
  ASSERT_NE(tray, nullptr);
  form->setWindowState(Qt::WindowMinimized);
  // The move to the notification area is completed through the event loop, so the checks need
  // these rounds first.
  QCoreApplication::processEvents();
  QCoreApplication::processEvents();
  EXPECT_TRUE(tray->isVisible());
  EXPECT_FALSE(form->isVisible());
  form->TrayIcon1Click();
  QCoreApplication::processEvents();
  EXPECT_TRUE(form->isVisible());
  EXPECT_FALSE(form->isMinimized());
  EXPECT_FALSE(tray->isVisible());

  // As the icon reports a click: only a plain click restores; the context
  // click opens the icon's menu and leaves the window where it is.
  for (const auto& [reason, restores] :
       {std::pair{QSystemTrayIcon::Context, false}, std::pair{QSystemTrayIcon::Trigger, true}}) {
    // The context click comes first and leaves the window hidden, so the second round starts from
    // the same state as the first.
    form->setWindowState(Qt::WindowMinimized);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    ASSERT_FALSE(form->isVisible());
    // Emitting the signal directly tests the window's handler without a real click on a desktop
    // tray.
    emit tray->activated(reason);
    QCoreApplication::processEvents();
    EXPECT_EQ(form->isVisible(), restores) << reason;
    EXPECT_EQ(tray->isVisible(), !restores) << reason;
  }
}

}  // namespace
}  // namespace qx::test

namespace qx::test {
namespace {

// The program's own order: the steps begin once the window has been painted,
// the controls locked from the start; a window that is never painted starts
// up all the same.
TEST_F(Startup, TheStepsBeginAfterTheFirstPaintOrWithoutOne) {
  // The second case guards against a start-up that waits for a paint event that does not come, as
  // with a window kept hidden.
  for (const bool shown : {true, false}) {
    SCOPED_TRACE(shown ? "shown" : "never painted");
    TearDown();
    SetUp();
    Build();
    if (shown) form->show();
    form->StartUpAfterFirstPaint();
    // The lock is in place as soon as the call returns, so no click can slip in between the first
    // paint and the first step.
    EXPECT_TRUE(form->Gate().Busy());
    EXPECT_FALSE(form->menuBar()->isEnabled());
    EXPECT_TRUE(Commands().empty());  // nothing runs before the event loop does
    form->Gate().WaitIdle();
    EXPECT_TRUE(form->StartupDone());
    EXPECT_FALSE(form->Gate().Busy());
    EXPECT_TRUE(form->menuBar()->isEnabled());
    EXPECT_TRUE(Button("ButtonRun")->isEnabled());
  }
}

}  // namespace
}  // namespace qx::test
