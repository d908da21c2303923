// The menu commands: folders, services console, uninstall, scripts, database
// page, backup, help pages and the debug command runner.
#include "gui_fixture.h"

namespace qx::test {
namespace {

using MenuCommands = GuiTest;

// The window must end in the stopped state whether or not the services really go away. Only the
// service records differ between the two passes, so the buttons may not depend on a delete having
// succeeded.
TEST_F(MenuCommands, UninstallAlwaysEndsInTheStoppedState) {
  for (bool deleteWorks : {true, false}) {
    SCOPED_TRACE(deleteWorks);
    // gtest runs SetUp once per test, so each pass rebuilds the fixture by hand; otherwise the
    // second would start from the window and services the first left behind.
    TearDown();
    SetUp();
    world.Set({{"apacheqx", ServiceWorld::Running}, {"mysqlqx", ServiceWorld::Running}});
    if (!deleteWorks)
      world["apacheqx"].deleteLeavesMarked = world["mysqlqx"].deleteLeavesMarked = true;
    ASSERT_TRUE(Create());
    Show();
    // Run starts out disabled because both services are running, so finding it enabled later is
    // the uninstall's doing.
    ASSERT_FALSE(Button("ButtonRun")->isEnabled());
    Trigger("MenuItemUninstallService");
    EXPECT_TRUE(Button("ButtonRun")->isEnabled());
    EXPECT_FALSE(Button("ButtonStop")->isEnabled());
    EXPECT_FALSE(Button("ButtonVisit")->isEnabled());
    EXPECT_TRUE(desktop.questions.empty());  // no confirmation asked
    EXPECT_TRUE(Ran("sc delete apacheqx"));
    // Compares two truths: with deleteWorks true mysqlqx must be NotInstalled, with false it must
    // be in some other state.
    EXPECT_EQ(world.StateOf("mysqlqx") == ServiceWorld::NotInstalled, deleteWorks);
  }
}

TEST_F(MenuCommands, FoldersOpenWithTheExplorerCommandLine) {
  ASSERT_TRUE(Create());
  struct Case {
    const char* item;
    std::string folder;
  };
  for (const Case& c :
       {Case{"MenuItemApacheLog", Native("apache/logs/")},
        Case{"MenuItemMysqlLog", Native("mysql/")}, Case{"MenuItemPhpLog", Native("php/logs/")},
        Case{"MenuItemProductLog", Native("quorix/tmp/log/")}}) {
    // Cleared for each item, so the size check counts only the command this item issued.
    platform.commands.clear();
    Trigger(c.item);
    ASSERT_EQ(platform.commands.size(), 1u) << c.item;
    EXPECT_EQ(platform.commands[0].commandLine, "explorer " + c.folder);
    // A folder window stays open as long as the user likes, so the launch must neither wait for it
    // nor hide it.
    EXPECT_FALSE(platform.commands[0].wait);
    EXPECT_FALSE(platform.commands[0].hideWindow);
  }
  platform.commands.clear();
  Trigger("MenuItemViewService");
  ASSERT_EQ(platform.commands.size(), 1u);
  EXPECT_NE(platform.commands[0].commandLine.find("start services.msc"), std::string::npos);
}

// One stopped service is enough to refuse both entries, even with the web server running.
TEST_F(MenuCommands, DatabaseAndBackupNeedBothServicesRunning) {
  // The script is configured here so that the refusal comes from the stopped service; an absent
  // script has a message of its own.
  WriteConfigIni("backfile = bin/backup.php\n");
  world.Set({{"apacheqx", ServiceWorld::Running}, {"mysqlqx", ServiceWorld::Stopped}});
  ASSERT_TRUE(Create());
  Trigger("MenuItemDatabase");
  Trigger("MenuItemBackup");
  EXPECT_TRUE(desktop.urls.empty());
  ASSERT_EQ(desktop.messages.size(), 2u);
  EXPECT_NE(desktop.messages[0].find("服务已经停止"), std::string::npos);
  EXPECT_NE(desktop.messages[1].find("备份失败，因为服务没有运行"), std::string::npos);
  // The message alone would not show that the backup was held back, so the issued commands are
  // searched as well.
  for (const auto& c : Commands()) EXPECT_EQ(c.find("backup.php"), std::string::npos);
}

TEST_F(MenuCommands, RepairRunsThroughTheGateAndRefusesWhileTheDatabaseRuns) {
  world.Set({{"apacheqx", ServiceWorld::Running}, {"mysqlqx", ServiceWorld::Running}});
  ASSERT_TRUE(Create());
  Show();
  EXPECT_EQ(Action("MenuItemRepairDatabase")->text().toStdString(), "修复数据库…");
  Trigger("MenuItemRepairDatabase");
  // This refusal is written to the panel, not shown in a message box, so it is looked for there.
  const std::string panel = PanelText();
  EXPECT_NE(panel.find("数据库服务仍在运行"), std::string::npos) << panel;
  EXPECT_NE(panel.find("没有做任何更改"), std::string::npos) << panel;
  EXPECT_TRUE(desktop.questions.empty());  // refused before anything is asked
  for (const auto& c : Commands()) EXPECT_EQ(c.find("aria_chk"), std::string::npos);
}

TEST_F(MenuCommands, DatabasePageOpensAtTheWebPort) {
  world.Set({{"apacheqx", ServiceWorld::Running}, {"mysqlqx", ServiceWorld::Running}});
  ASSERT_TRUE(Create());
  Trigger("MenuItemDatabase");
  // The port is written out even when it is 80, the default for http, so the address has one form
  // for every port.
  EXPECT_EQ(desktop.urls, std::vector<std::string>{"http://127.0.0.1:80/adminer"});
}

// Two backups run in one window, a success and then a failure. Lists are not cleared in between,
// so the single message at the end also shows that the success raised none.
TEST_F(MenuCommands, BackupOffersTheFolderOrReportsTheFailure) {
  WriteConfigIni("backfile = bin/backup.php\n");
  world.Set({{"apacheqx", ServiceWorld::Running}, {"mysqlqx", ServiceWorld::Running}});
  backupLines = {"Backuping database, successfully saved", "Backuping files, successfully saved"};
  ASSERT_TRUE(Create());
  desktop.answers = {true};
  Trigger("MenuItemBackup");
  ASSERT_EQ(desktop.questions.size(), 1u);
  EXPECT_NE(desktop.questions[0].find(Native("quorix/backup/202612")), std::string::npos);
  EXPECT_TRUE(Ran("explorer " + Native("quorix/backup/202612")));

  backupLines = {"PHP Fatal error"};
  Trigger("MenuItemBackup");
  ASSERT_EQ(desktop.messages.size(), 1u);
  EXPECT_NE(desktop.messages[0].find("备份失败，详情参见面板输出信息"), std::string::npos);
  // Counts over both runs: questions and messages that come out of a backup must be shown on the
  // GUI thread, the only one where Qt allows widgets.
  EXPECT_EQ(desktop.offGuiThreadCalls, 0);
}

TEST_F(MenuCommands, BackupWithoutAScriptSaysItIsUnavailable) {
  ASSERT_TRUE(Create());
  form->MenuItemBackupClick();  // the entry is disabled; the handler still refuses
  EXPECT_EQ(desktop.messages, std::vector<std::string>{"备份功能此版本不可用"});
}

TEST_F(MenuCommands, ScriptGenerationAsksToOpenTheBinFolderOrReportsFailure) {
  WriteConfigIni("initbat = bin/init.bat\n");
  ASSERT_TRUE(Create());
  desktop.answers = {true};
  Trigger("MenuItemInitBat");
  ASSERT_EQ(desktop.questions.size(), 1u);
  EXPECT_NE(desktop.questions[0].find(Native("quorix/bin/")), std::string::npos);
  EXPECT_TRUE(Ran("explorer " + Native("quorix/bin/")));

  // The exit code alone turns the same command into a failure. Comparing the whole message list
  // also proves that the first, successful run showed no message.
  initBatExit = 1;
  Trigger("MenuItemInitBat");
  EXPECT_EQ(desktop.messages, std::vector<std::string>{"执行失败。"});
}

TEST_F(MenuCommands, HelpPagesUseConfiguredAddressesOrTheMakersSite) {
  WriteConfigIni("forum = https://forum.example/\nofficial =\n");
  ASSERT_TRUE(Create());
  for (const char* item : {"MenuItemForum", "MenuItemOfficialSite", "MenuItemFaq",
                           "MenuItemOfficialHelp", "MenuItemXampp"})
    Trigger(item);
  Click("ButtonQxOffical");
  // The addresses are in click order: 0 is the forum, 1 to 3 the official site, FAQ and help, 4 is
  // XAMPP and 5 the button. The checks below rely on these positions.
  ASSERT_EQ(desktop.urls.size(), 6u);
  EXPECT_EQ(desktop.urls[0], "https://forum.example/");
  EXPECT_EQ(desktop.urls[1], desktop.urls[2]);  // empty "official": the maker's site
  EXPECT_EQ(desktop.urls[2], desktop.urls[3]);
  EXPECT_NE(desktop.urls[4], desktop.urls[1]);
  EXPECT_EQ(desktop.urls[5], desktop.urls[1]);
}

TEST_F(MenuCommands, CommandRunnerPrintsOutputBetweenStartAndEnd) {
  WriteConfigIni("", 1);
  ASSERT_TRUE(Create());
  // Output is returned only for the exact command line, so a quote lost or added on the way to the
  // process would leave the panel without its text.
  platform.handler = [](const ProcessRequest& req) {
    ProcessResult r;
    if (req.commandLine == "cmd.exe /c \"echo Hello world!\"") r.out = "Hello world!\r\n";
    r.exitCode = 0;
    return r;
  };
  desktop.inputAnswers = {std::string("cmd.exe /c \"echo Hello world!\"")};
  Trigger("MenuItemRunCommands");
  const std::string panel = PanelText();
  // The output's own CR LF counts as the line end before the completion line, so no empty line may
  // appear between them.
  EXPECT_NE(panel.find("\n\n> 开始执行命令：\nHello world!\n* 命令执行完毕。"), std::string::npos)
      << panel;

  // A command that cannot start: the error is shown and no completion line follows.
  platform.failingPrograms.insert("nosuch");
  desktop.inputAnswers = {std::string("nosuch")};
  Trigger("MenuItemRunCommands");
  ASSERT_EQ(desktop.messages.size(), 1u);
  EXPECT_NE(desktop.messages[0].find("nosuch"), std::string::npos);
  const std::string startLine = "开始执行命令：";
  // True only if the panel ends with the start line: its last occurrence must begin exactly its
  // own length before the end, and anything printed after it would break the match.
  EXPECT_EQ(PanelText().rfind(startLine), PanelText().size() - startLine.size());

  desktop.inputAnswers = {std::nullopt};  // cancelled: nothing printed
  const std::string before = PanelText();
  Trigger("MenuItemRunCommands");
  EXPECT_EQ(PanelText(), before);
}

}  // namespace
}  // namespace qx::test
