// Run and Stop: the button states of each outcome, the worker thread, the
// error edge and a close request in the middle of an operation.
#include <QApplication>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <filesystem>

#include "gui_fixture.h"

namespace qx::test {
namespace {

class RunStop : public GuiTest {
 protected:
  struct Buttons {
    bool run, visit, stop;
    std::string runCaption, stopCaption;
  };
  Buttons State() {
    return {Button("ButtonRun")->isEnabled(), Button("ButtonVisit")->isEnabled(),
            Button("ButtonStop")->isEnabled(), Button("ButtonRun")->text().toStdString(),
            Button("ButtonStop")->text().toStdString()};
  }
  void ExpectRunning() {
    const Buttons b = State();
    EXPECT_FALSE(b.run);
    EXPECT_TRUE(b.visit);
    EXPECT_TRUE(b.stop);
    EXPECT_EQ(b.runCaption, "正在运行");
    EXPECT_EQ(b.stopCaption, "停止");
  }
  void ExpectStopped() {
    const Buttons b = State();
    EXPECT_TRUE(b.run);
    EXPECT_FALSE(b.visit);
    EXPECT_FALSE(b.stop);
    EXPECT_EQ(b.runCaption, "启动Quorix");  // the caption text joined with the product title
    EXPECT_EQ(b.stopCaption, "已停止");
  }
};

TEST_F(RunStop, SuccessfulStartAndStopSwitchTheButtons) {
  ASSERT_TRUE(Create());
  Show();
  Click("ButtonRun");
  ExpectRunning();
  EXPECT_TRUE(Ran("net start apacheqx"));
  EXPECT_TRUE(Ran("net start mysqlqx"));
  EXPECT_EQ(world.StateOf("mysqlqx"), ServiceWorld::Running);
  EXPECT_NE(PanelText().find("http://127.0.0.1:80/"), std::string::npos);

  Click("ButtonStop");
  ExpectStopped();
  EXPECT_EQ(world.StateOf("apacheqx"), ServiceWorld::Stopped);
  EXPECT_EQ(desktop.offGuiThreadCalls, 0);
}

TEST_F(RunStop, FailedStartLeavesRunClickable) {
  world["mysqlqx"].startFails = true;
  ASSERT_TRUE(Create());
  Show();
  Click("ButtonRun");
  ExpectStopped();
  EXPECT_NE(PanelText().find("启动失败"), std::string::npos);
}

TEST_F(RunStop, AFailedStartSaysWhyOnThePanel) {
  world["apacheqx"].startFails = true;
  platform.handler = [this](const ProcessRequest& req) {
    if (req.commandLine.find("httpd.exe -t -f") != std::string::npos) {
      ProcessResult r;
      r.err =
          "AH00526: Syntax error on line 7 of C:/qx/apache/conf/httpd.conf:\r\n"
          "Invalid command 'Lisen', perhaps misspelled or defined by a module not included\r\n";
      r.exitCode = 1;
      return r;
    }
    return Answer(req);
  };
  ASSERT_TRUE(Create());
  Click("ButtonRun");
  ExpectStopped();
  const std::string panel = PanelText();
  // Below the sequence's own outcome, once.
  const size_t failed = panel.find("启动失败，请稍后重试。");
  const size_t why = panel.find("启动失败的原因：");
  ASSERT_NE(why, std::string::npos) << panel;
  ASSERT_NE(failed, std::string::npos) << panel;
  EXPECT_LT(failed, why);
  EXPECT_EQ(panel.find("启动失败的原因：", why + 1), std::string::npos) << panel;
  EXPECT_NE(panel.find("Syntax error on line 7 of C:/qx/apache/conf/httpd.conf:", why),
            std::string::npos)
      << panel;
  EXPECT_NE(panel.find("Invalid command 'Lisen'", why), std::string::npos) << panel;
}

TEST_F(RunStop, FailedStopLeavesStopClickable) {
  world.Set({{"apacheqx", ServiceWorld::Running}, {"mysqlqx", ServiceWorld::Running}});
  world["apacheqx"].stopFails = true;
  ASSERT_TRUE(Create());
  Show();
  Click("ButtonStop");
  ExpectRunning();
}

TEST_F(RunStop, ErrorFromTheCoreIsShownAndNeverLeavesStarting) {
  ASSERT_TRUE(Create());
  Show();
  platform.failingPrograms.insert("net start apacheqx");
  Click("ButtonRun");
  ASSERT_EQ(desktop.messages.size(), 1u);
  EXPECT_NE(desktop.messages[0].find("net start apacheqx"), std::string::npos);
  ExpectStopped();
  EXPECT_FALSE(form->Gate().Busy());
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  EXPECT_TRUE(form->menuBar()->isEnabled());
}

// A question raised by the sequence (here: the service is registered from
// another folder) is answered while the operation waits on the worker thread:
// the window is busy, shows the lines printed so far, and takes no input.
TEST_F(RunStop, WindowStaysLiveButLockedWhileTheSequenceRuns) {
  world["apacheqx"].binaryPath = "D:/other/apache/bin/httpd.exe -k runservice";
  ASSERT_TRUE(Create());
  Show();
  bool checked = false;
  desktop.duringQuestion = [&](const std::string&) {
    if (checked) return;
    checked = true;
    QCoreApplication::processEvents();  // lines queued before the question
    EXPECT_TRUE(form->Gate().Busy());
    EXPECT_FALSE(form->menuBar()->isEnabled());
    EXPECT_FALSE(Button("ButtonStop")->isEnabled());
    EXPECT_EQ(Button("ButtonRun")->text().toStdString(), "正在启动");
    EXPECT_NE(PanelText().find("正在启动......"), std::string::npos);
    // Neither a second start nor a menu command gets through.
    const size_t before = platform.commands.size();
    form->ButtonRunClick();
    Action("MenuItemUninstallService")->trigger();
    EXPECT_EQ(platform.commands.size(), before);
    // A close request waits for the end of the operation.
    form->close();
    EXPECT_TRUE(form->isVisible());
  };
  desktop.defaultAnswer = false;  // no reinstall
  Button("ButtonRun")->click();
  form->Gate().WaitIdle();
  EXPECT_TRUE(checked);
  EXPECT_EQ(desktop.offGuiThreadCalls, 0);
  // The postponed close has run: the window is gone and the settings written.
  EXPECT_FALSE(form->isVisible());
  EXPECT_TRUE(std::filesystem::exists(root + "runner/config.user.json"));
}

TEST_F(RunStop, VisitOpensTheProductAtThePortInUse) {
  WriteConfigIni("main = shop/index.php\n");
  world.Set({{"apacheqx", ServiceWorld::Running}, {"mysqlqx", ServiceWorld::Running}});
  ASSERT_TRUE(Create());
  Show();
  rt->records().apache.Port = 8080;
  Click("ButtonVisit");
  ASSERT_EQ(desktop.urls.size(), 1u);
  EXPECT_EQ(desktop.urls[0], "http://127.0.0.1:8080/shop/index.php");
}

TEST_F(RunStop, StatusIndicatorsFollowTheQueriedStates) {
  world.Set({{"apacheqx", ServiceWorld::Running}, {"mysqlqx", ServiceWorld::NotInstalled}});
  ASSERT_TRUE(Create());
  Show();
  auto status = [&](const char* name) {
    return Find<QWidget>(name)->property("status").toString().toStdString();
  };
  EXPECT_EQ(status("ApacheStatusIndicator"), "running");
  EXPECT_EQ(status("MysqlStatusIndicator"), "failed");
  Click("ButtonRun");
  EXPECT_EQ(status("ApacheStatusIndicator"), "running");
  EXPECT_EQ(status("MysqlStatusIndicator"), "running");
  Trigger("MenuItemUninstallService");
  EXPECT_EQ(status("ApacheStatusIndicator"), "failed");
  EXPECT_EQ(status("MysqlStatusIndicator"), "failed");
}

}  // namespace
}  // namespace qx::test
