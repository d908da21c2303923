// Switching languages: title, menu, buttons, marks, and the log menu by layout.
#include <QCheckBox>
#include <QLabel>
#include <QSystemTrayIcon>
#include <filesystem>

#include "gui_fixture.h"

namespace qx::test {
namespace {

// Checks that captions, check marks and titles follow the chosen language, whether it comes from
// the saved user config or from a click on a language item, and that the log menu's entries follow
// the configured product layout. Each test first puts its config files or service states in place,
// then creates the form, then reads the live widgets through the small helpers here. The helpers
// look widgets up by object name and return UTF-8 strings, so results compare directly with the
// literals.
class LanguageSwitch : public GuiTest {
 protected:
  // Collects the checked items in a fixed order, so comparing with a one-element list proves both
  // that the expected language is marked and that the other two are not.
  std::vector<std::string> Marks() {
    std::vector<std::string> marked;
    for (const char* n : {"MenuItemZhcn", "MenuItemZhtw", "MenuItemEn"})
      if (Action(n)->isChecked()) marked.push_back(n);
    return marked;
  }
  std::string Text(const char* action) { return Action(action)->text().toStdString(); }
  std::string Title(const char* menu) { return Menu(menu)->title().toStdString(); }
  std::string Caption(const char* button) { return Button(button)->text().toStdString(); }
};

// An English user's window is made with the English captions: the native
// window's first frame never shows the built-in Chinese title.
TEST_F(LanguageSwitch, TheFirstFrameHasTheUsersCaptions) {
  struct TitleAtCreation : QObject {
    std::string title;
    bool eventFilter(QObject* watched, QEvent* event) override {
      // Only the first non-empty title is kept. WinIdChange arrives when the native window is
      // made, so a later recaption cannot hide a wrong first title.
      if (title.empty() && (event->type() == QEvent::WinIdChange || event->type() == QEvent::Show))
        title = static_cast<QWidget*>(watched)->windowTitle().toStdString();
      // False lets the event go on to the form; true would swallow it, Show included.
      return false;
    }
  } watch;
  WriteFile("runner/config.user.json", "{\"language\": \"en\"}");
  // The form is built and shown by separate calls here because the filter has to be installed
  // before the native window exists.
  Build();
  form->installEventFilter(&watch);
  form->show();
  form->StartUp();
  form->Gate().WaitIdle();
  EXPECT_EQ(watch.title, "QuorixEN Runtime " QX_VERSION);
  EXPECT_EQ(form->windowTitle().toStdString(), "QuorixEN Runtime " QX_VERSION);
}

TEST_F(LanguageSwitch, EnglishAndBackRecaptionsEverything) {
  ASSERT_TRUE(Create());
  Show();
  EXPECT_EQ(form->windowTitle().toStdString(), "Quorix集成运行环境 " QX_VERSION);
  EXPECT_EQ(Marks(), std::vector<std::string>{"MenuItemZhcn"});
  EXPECT_EQ(Text("MenuItemDatabase"), "数 据 库");  // the default keeps its spaces
  // The code is the item's data, never a text for the status bar.
  EXPECT_EQ(Action("MenuItemZhtw")->data().toString().toStdString(), "zh_tw");
  for (const char* n : {"MenuItemZhcn", "MenuItemZhtw", "MenuItemEn"})
    EXPECT_TRUE(Action(n)->statusTip().isEmpty()) << n;

  Trigger("MenuItemEn");
  EXPECT_EQ(form->windowTitle().toStdString(), "QuorixEN Runtime " QX_VERSION);
  // The title heads the icon's tooltip; the servers' lines follow it.
  EXPECT_EQ(form->findChild<QSystemTrayIcon*>("TrayIcon1")->toolTip().section(u'\n', 0, 0),
            form->windowTitle());
  EXPECT_EQ(Marks(), std::vector<std::string>{"MenuItemEn"});
  EXPECT_EQ(Title("MenuItemService"), "Service");
  EXPECT_EQ(Text("MenuItem2"), "Ports");
  EXPECT_EQ(Text("MenuItemExit"), "Exit");
  EXPECT_EQ(Text("MenuItemProductLog"), "QuorixEN logs");
  EXPECT_EQ(Text("MenuItemViewService"), "查看服务");  // missing key: the default
  EXPECT_EQ(Caption("ButtonVisit"), "Visit QuorixEN");
  EXPECT_EQ(Caption("ButtonQxOffical"), "QuorixEN site");
  EXPECT_EQ(Caption("ButtonRun"), "Start");  // no product title after a switch
  EXPECT_EQ(Caption("ButtonStop"), "Stopped");
  EXPECT_EQ(Find<QCheckBox>("apacheAuthToggle")->text().toStdString(), "Access check");
  EXPECT_EQ(rt->records().userConfig.Language, "en");

  Trigger("MenuItemZhcn");
  EXPECT_EQ(Marks(), std::vector<std::string>{"MenuItemZhcn"});
  EXPECT_EQ(Title("MenuItemService"), "服务");
  EXPECT_EQ(Caption("ButtonRun"), "启动");
  EXPECT_EQ(Caption("ButtonVisit"), "访问Quorix");

  Trigger("MenuItemZhtw");
  EXPECT_EQ(Marks(), std::vector<std::string>{"MenuItemZhtw"});
  // This differs from the simplified 服务 in its second character, which is what tells the two
  // Chinese catalogues apart.
  EXPECT_EQ(Title("MenuItemService"), "服務");
}

TEST_F(LanguageSwitch, SavedLanguageAppliesWhenStartUpEndsButStartUpLinesStayChinese) {
  WriteFile("runner/config.user.json", "{\"language\": \"en\"}");
  ASSERT_TRUE(Create());
  // The panel holds Chinese text although the saved language is English.
  EXPECT_NE(PanelText().find("控制面板"), std::string::npos);
  Show();
  EXPECT_EQ(Marks(), std::vector<std::string>{"MenuItemEn"});
  EXPECT_EQ(Title("MenuItemService"), "Service");
}

TEST_F(LanguageSwitch, RunningStateCaptionsComeFromTheCatalogueOrStay) {
  world.Set({{"apacheqx", ServiceWorld::Running}, {"mysqlqx", ServiceWorld::Running}});
  ASSERT_TRUE(Create());
  Show();
  EXPECT_EQ(Caption("ButtonRun"), "正在运行");  // zh_cn lacks "UI/runing": caption kept
  Trigger("MenuItemEn");
  EXPECT_EQ(Caption("ButtonRun"), "Is running");
  // The two buttons trade roles with the state: running gives "Is running" and "Stop", while
  // stopped gives "Start" and "Stopped".
  EXPECT_EQ(Caption("ButtonStop"), "Stop");
}

TEST_F(LanguageSwitch, LogMenuFollowsTheLayout) {
  struct Case {
    const char* config;
    bool proVisible, thirdVisible;
    // The number of captions also selects the layout: three means the suite, one or two the single
    // product.
    std::vector<std::string> captions;  // product, professional, third
  };
  const Case cases[] = {
      {"", false, false, {"Quorix日志"}},
      {"proversion = quorixpro\n", true, false, {"Quorix日志", "Quorix专业版日志"}},
      {"quorixTitle = QA\npomerelTitle = PB\ntavolineTitle = TC\n",
       true,
       true,
       {"QA日志", "PB日志", "TC日志"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.config);
    // Gives each case a fresh fixture. The calls stay paired, since the framework's own SetUp
    // precedes the first and its TearDown follows the last.
    TearDown();
    SetUp();
    const bool all = c.captions.size() == 3;
    if (all) {
      WriteFile("runner/config.ini",
                std::string("[product]\nid = all\ntitle = Suite\n") + c.config);
      for (const char* p : {"quorix", "pomerel", "tavoline", "all"})
        folder->MakeDir(std::string(p) + "/www");
    } else {
      WriteConfigIni(c.config);
      // Made for the first case too, where the professional entry must stay hidden: the folder
      // alone does not show it.
      folder->MakeDir("quorixpro/www");
    }
    ASSERT_TRUE(Create());
    Show();
    EXPECT_EQ(Action("MenuItemProductProLog")->isVisible(), c.proVisible);
    EXPECT_EQ(Action("MenuItemAll3Log")->isVisible(), c.thirdVisible);
    EXPECT_EQ(Text("MenuItemProductLog"), c.captions[0]);
    // Guards the index as well: the first case has one caption, so captions[1] would be out of
    // range.
    if (c.proVisible) {
      EXPECT_EQ(Text("MenuItemProductProLog"), c.captions[1]);
    }
    if (c.thirdVisible) {
      EXPECT_EQ(Text("MenuItemAll3Log"), c.captions[2]);
      // Drops the commands of start-up, leaving just those of the two clicks below.
      platform.commands.clear();
      Trigger("MenuItemAll3Log");
      Trigger("MenuItemProductProLog");
      // The third entry is clicked first, so tavoline's folder comes before pomerel's. In this
      // layout the professional entry opens the second product's logs.
      EXPECT_EQ(Commands(), (std::vector<std::string>{"explorer " + Native("tavoline/tmp/log/"),
                                                      "explorer " + Native("pomerel/tmp/log/")}));
    }
  }
}

}  // namespace
}  // namespace qx::test
