// What a screen reader hears: every control and menu entry has a name in the
// current language, the lights say which server is in which state, a caption
// that says too little has a description, and the clickable labels are links
// a reader can press.
#include <QAccessible>
#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QMenuBar>
#include <algorithm>

#include "gui_fixture.h"

namespace qx::test {
namespace {

class ScreenReader : public GuiTest {
 protected:
  QAccessibleInterface* Reader(QObject* object) {
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(object);
    EXPECT_NE(face, nullptr) << object->objectName().toStdString();
    return face;
  }
  std::string Said(const char* widget, QAccessible::Text what = QAccessible::Name) {
    QAccessibleInterface* face = Reader(Find<QWidget>(widget));
    return face ? face->text(what).toStdString() : "";
  }
  // The names a reader gives the entries of a menu and of its submenus;
  // separators and hidden entries are passed over. A menu not on screen
  // reports its entries as invisible, so the entries' own state decides.
  void WalkMenu(QWidget* menu, std::vector<std::string>& names) {
    QAccessibleInterface* face = Reader(menu);
    if (!face) return;
    const QList<QAction*> actions = menu->actions();
    EXPECT_EQ(face->childCount(), actions.size()) << menu->objectName().toStdString();
    for (int i = 0; i < face->childCount() && i < actions.size(); ++i) {
      if (actions[i]->isSeparator() || !actions[i]->isVisible()) continue;
      names.push_back(face->child(i)->text(QAccessible::Name).toStdString());
      if (actions[i]->menu()) WalkMenu(actions[i]->menu(), names);
    }
  }
  std::vector<std::string> MenuNames() {
    std::vector<std::string> names;
    WalkMenu(form->menuBar(), names);
    WalkMenu(Menu("TrayMenu"), names);
    return names;
  }
};

// The names and descriptions of the window's controls, in two languages: each
// follows the language switch, none is left empty.
TEST_F(ScreenReader, ControlsAreNamedAndDescribedInTheCurrentLanguage) {
  UseShippedLanguages();
  ASSERT_TRUE(Create());
  Show();
  struct ReaderCase {
    const char* widget;
    std::string zhName, enName;
    const char* zhDescription;  // empty: the name says enough
    const char* enDescription;
  };
  const ReaderCase cases[] = {
      {"ButtonRun", "启动", "Start", "启动网站服务器和数据库服务器",
       "Starts the web server and the database server"},
      {"ButtonStop", "已停止", "Stopped", "停止网站服务器和数据库服务器",
       "Stops the web server and the database server"},
      {"ButtonVisit", "访问Quorix", "Visit Quorix", "在浏览器中打开站点",
       "Opens the site in the browser"},
      {"ButtonQxOffical", "Quorix官网", "Quorix website", "在浏览器中打开官方网站",
       "Opens the official website in the browser"},
      {"apacheAuthToggle", "启用 Apache 用户访问验证", "Enable Apache user access authentication",
       "开启后，打开站点和数据库页面需要用户名和密码",
       "When on, the site and the database page ask for the user name and password"},
      {"apacheAuthChangeBtn", "修改", "Change", "修改访问验证的用户名和密码",
       "Changes the user name and password of the access check"},
      {"copyAuthPassword", "复制密码", "Copy password", "把访问验证的密码复制到剪贴板",
       "Copies the access password to the clipboard"},
      {"ApacheStatusIndicator", "apacheqx: 已停止", "apacheqx: stopped",
       "网站服务器（Apache）的运行状态", "State of the web server (Apache)"},
      {"MysqlStatusIndicator", "mysqlqx: 已停止", "mysqlqx: stopped",
       "数据库服务器（MySQL）的运行状态", "State of the database server (MySQL)"},
      {"MemoMessager", "消息", "Messages", "", ""},
  };
  for (bool english : {false, true}) {
    if (english) Trigger("MenuItemEn");
    for (const ReaderCase& c : cases) {
      SCOPED_TRACE(std::string(c.widget) + (english ? " en" : " zh"));
      EXPECT_EQ(Said(c.widget), english ? c.enName : c.zhName);
      EXPECT_EQ(Said(c.widget, QAccessible::Description),
                english ? c.enDescription : c.zhDescription);
    }
  }
  // The account label reads as shown, the password included: it is on screen.
  const auto& settings = rt->records().userConfig;
  EXPECT_EQ(Said("apacheAuthLabel"),
            "User: " + settings.ApacheAuthAccount + " Password: " + settings.ApacheAuthPassword);
}

TEST_F(ScreenReader, TheLightsAndButtonsSayTheStateAsItChanges) {
  ASSERT_TRUE(Create());
  EXPECT_EQ(Said("ApacheStatusIndicator"), "apacheqx: 已停止");

  Click("ButtonRun");
  EXPECT_EQ(Said("ApacheStatusIndicator"), "apacheqx: 运行中");
  EXPECT_EQ(Said("MysqlStatusIndicator"), "mysqlqx: 运行中");
  EXPECT_EQ(Said("ButtonRun"), "正在运行");
  EXPECT_EQ(Said("ButtonStop"), "停止");

  // A start under way elsewhere, then a server gone from outside.
  platform.handler = [this](const ProcessRequest& req) {
    if (req.commandLine == "sc query mysqlqx") {
      ProcessResult r;
      r.out =
          "\r\nSERVICE_NAME: mysqlqx\r\n        TYPE               : 10  WIN32_OWN_PROCESS  \r\n"
          "        STATE              : 3  STOP_PENDING\r\n";
      return r;
    }
    return Answer(req);
  };
  PollNow();
  EXPECT_EQ(Said("MysqlStatusIndicator"), "mysqlqx: 正在停止");
  platform.handler = [this](const ProcessRequest& req) { return Answer(req); };
  world.Set({{"mysqlqx", ServiceWorld::NotInstalled}});
  PollNow();
  EXPECT_EQ(Said("MysqlStatusIndicator"), "mysqlqx: 未安装");
  EXPECT_EQ(Said("ButtonRun"), "启动Quorix");
}

// Every entry of the main menu and of the tray's menu has a name, and the
// names change with the language.
TEST_F(ScreenReader, EveryMenuEntryIsNamedInTheCurrentLanguage) {
  UseShippedLanguages();
  ASSERT_TRUE(Create());
  Show();
  const std::vector<std::string> chinese = MenuNames();
  ASSERT_GT(chinese.size(), 20u);
  for (const std::string& name : chinese) EXPECT_FALSE(name.empty());
  EXPECT_NE(std::find(chinese.begin(), chinese.end(), "服务"), chinese.end());
  EXPECT_NE(std::find(chinese.begin(), chinese.end(), "显示窗口"), chinese.end());

  Trigger("MenuItemEn");
  const std::vector<std::string> english = MenuNames();
  ASSERT_EQ(english.size(), chinese.size());
  for (const std::string& name : english) EXPECT_FALSE(name.empty());
  for (const char* expected : {"Services", "Configure ports", "Exit", "Show window", "Language"})
    EXPECT_NE(std::find(english.begin(), english.end(), expected), english.end()) << expected;
}

// The clickable labels are links: a reader names them and presses them, with
// the click's effect, and a disabled one does nothing.
TEST_F(ScreenReader, TheClickableLabelsAreLinksAReaderCanPress) {
  ASSERT_TRUE(Create());
  for (const char* name : {"apacheAuthLabel", "apacheAuthChangeBtn", "copyAuthPassword"}) {
    QAccessibleInterface* face = Reader(Find<QWidget>(name));
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(face->role(), QAccessible::Link) << name;
    ASSERT_NE(face->actionInterface(), nullptr) << name;
    EXPECT_TRUE(
        face->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()))
        << name;
  }

  QGuiApplication::clipboard()->clear();
  Reader(Find<QWidget>("copyAuthPassword"))
      ->actionInterface()
      ->doAction(QAccessibleActionInterface::pressAction());
  EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(),
            rt->records().userConfig.ApacheAuthPassword);
  EXPECT_EQ(Said("copyAuthPassword"), "已复制");

  int dialogs = 0;
  desktop.onModal = [&](QDialog*) { ++dialogs; };
  Reader(Find<QWidget>("apacheAuthChangeBtn"))
      ->actionInterface()
      ->doAction(QAccessibleActionInterface::pressAction());
  EXPECT_EQ(dialogs, 1);

  // Access check off: the change link is disabled, and pressing it does nothing.
  Find<QCheckBox>("apacheAuthToggle")->setChecked(false);
  form->Gate().WaitIdle();
  ASSERT_FALSE(Find<QWidget>("apacheAuthChangeBtn")->isEnabled());
  Reader(Find<QWidget>("apacheAuthChangeBtn"))
      ->actionInterface()
      ->doAction(QAccessibleActionInterface::pressAction());
  EXPECT_EQ(dialogs, 1);
}

}  // namespace
}  // namespace qx::test
