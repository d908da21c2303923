// The notification-area icon's menu: its entries follow the buttons, speak the
// current language, lock during an operation, and quit the way closing does.
#include <QAction>
#include <QCoreApplication>
#include <QMenu>
#include <QSystemTrayIcon>
#include <filesystem>
#include <optional>

#include "gui_fixture.h"

namespace qx::test {
namespace {

class TrayMenu : public GuiTest {
 protected:
  // The defaulted comparison lets a test check all four states at once. The order in the braces is
  // run, stop, visit, exit, so {true, false, false, true} means that a start and an exit are
  // possible.
  struct Entries {
    bool run, stop, visit, exit;
    bool operator==(const Entries&) const = default;
  };
  Entries Enabled() {
    return {Action("TrayItemRun")->isEnabled(), Action("TrayItemStop")->isEnabled(),
            Action("TrayItemVisit")->isEnabled(), Action("TrayItemExit")->isEnabled()};
  }
  std::vector<std::string> Captions() {
    std::vector<std::string> out;
    // Keeps the menu's own order and drops separators, so the expected lists check the sequence of
    // the entries as well as their text.
    for (QAction* a : Find<QMenu>("TrayMenu")->actions())
      if (!a->isSeparator()) out.push_back(a->text().toStdString());
    return out;
  }
};

TEST_F(TrayMenu, IsTheIconsMenuAndFollowsTheButtonsAndTheLanguage) {
  ASSERT_TRUE(Create());
  auto* tray = form->findChild<QSystemTrayIcon*>("TrayIcon1");
  ASSERT_NE(tray, nullptr);
  EXPECT_EQ(tray->contextMenu(), Find<QMenu>("TrayMenu"));
  EXPECT_EQ(Captions(),
            (std::vector<std::string>{"显示窗口", "启动Quorix", "停止", "访问Quorix", "退出"}));
  EXPECT_EQ(Enabled(), (Entries{true, false, false, true}));

  // trigger() does nothing on a disabled action, so each step here also relies on the states
  // checked before it. The start goes on after trigger() returns, hence the wait.
  Action("TrayItemRun")->trigger();
  form->Gate().WaitIdle();
  EXPECT_FALSE(Button("ButtonRun")->isEnabled()) << PanelText();
  EXPECT_EQ(Enabled(), (Entries{false, true, true, true}));

  Action("TrayItemVisit")->trigger();
  ASSERT_EQ(desktop.urls.size(), 1u);
  EXPECT_EQ(desktop.urls[0].rfind("http://127.0.0.1:", 0), 0u);

  Trigger("MenuItemEn");
  // The first entry is expected to keep its Chinese caption after the switch, while the other four
  // change.
  EXPECT_EQ(Captions(), (std::vector<std::string>{"显示窗口", "StartQuorix", "Stop",
                                                  "Visit QuorixEN", "Exit"}));

  Action("TrayItemStop")->trigger();
  form->Gate().WaitIdle();
  EXPECT_TRUE(Button("ButtonRun")->isEnabled());
  EXPECT_EQ(Enabled(), (Entries{true, false, false, true}));
}

TEST_F(TrayMenu, IsLockedDuringStartUpAndOperations) {
  // Registered from another folder: the start asks before it reinstalls.
  world["apacheqx"].binaryPath = "C:\\other_stack\\apache\\bin\\httpd.exe -k runservice";
  Build();
  // Before start-up the entries differ from the buttons: Run is off here although ButtonRun is
  // created enabled, and Exit is the one entry that works. StartUp() then locks Exit too.
  EXPECT_EQ(Enabled(), (Entries{false, false, false, true}));
  form->StartUp();
  EXPECT_EQ(Enabled(), (Entries{false, false, false, false}));
  form->Gate().WaitIdle();
  EXPECT_EQ(Enabled(), (Entries{true, false, false, true}));

  // Optional, so that a question that was not asked can be told from one asked with all entries
  // locked. A plain Entries set to false would pass in both cases.
  std::optional<Entries> during;
  desktop.duringQuestion = [&](const std::string&) { during = Enabled(); };
  Click("ButtonRun");
  ASSERT_TRUE(during.has_value()) << PanelText();
  EXPECT_EQ(*during, (Entries{false, false, false, false}));
  EXPECT_EQ(Enabled(), (Entries{true, false, false, true}));
}

TEST_F(TrayMenu, ShowRestoresAndQuitTakesTheClosePath) {
  for (bool running : {false, true}) {
    TearDown();
    SetUp();
    desktop.trayAvailable = true;
    if (running)
      world.Set({{"apacheqx", ServiceWorld::Running}, {"mysqlqx", ServiceWorld::Running}});
    ASSERT_TRUE(Create());
    Show();
    form->setWindowState(Qt::WindowMinimized);
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    ASSERT_FALSE(form->isVisible());
    Action("TrayItemShow")->trigger();
    QCoreApplication::processEvents();
    EXPECT_TRUE(form->isVisible());
    EXPECT_FALSE(form->isMinimized());

    // Minimised again so that Exit is chosen while the window is hidden, and the settings file is
    // removed so that its return proves the save.
    form->setWindowState(Qt::WindowMinimized);
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    std::filesystem::remove(root + "runner/config.user.json");
    Action("TrayItemExit")->trigger();
    form->Gate().WaitIdle();
    EXPECT_FALSE(form->isVisible());
    EXPECT_TRUE(std::filesystem::exists(root + "runner/config.user.json")) << running;
    // The exit tip, only while the services keep running.
    EXPECT_EQ(desktop.messages.size(), running ? 1u : 0u) << running;
  }
}

}  // namespace
}  // namespace qx::test
