#include "site/backup.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "base/command_runner.h"
#include "base/secret_mask.h"
#include "flows/site_actions.h"
#include "support/install_folder.h"
#include "support/site_world.h"

namespace qx::test {
namespace {

const char kDbLine[] = "Backuping database, successfully saved";
const char kFilesLine[] = "Backuping files, successfully saved";

class BackupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform.handler = [this](const ProcessRequest& r) { return world.Handle(r); };
    folder.LayOut(rt, "quorix");
    rt.records().apache.Status = rt.records().mysql.Status = "running";
  }
  std::string BackupFolder(const std::string& yyyymm) {
    return folder.Location() + "quorix/backup/" + yyyymm;
  }

  InstallFolder folder;
  FakePlatform platform;
  FakeUi ui;
  Runtime rt{platform, ui};
  SiteWorld world{rt};
};

TEST_F(BackupTest, JudgesTheSuccessLinesAnywhereInTheOutput) {
  const std::string head = "\r\n\r\n正在备份......";
  struct Case {
    std::string what, output, panel;
    bool folder;
  } cases[] = {
      {"both, any order and place", std::string("x ") + kFilesLine + " to f\n" + kDbLine + "!\n",
       head + "Database 备份成功。  Files 备份成功。  ", true},
      {"files only", std::string("dump failed\n") + kFilesLine + "\n",
       head + "Files 备份成功。  \r\nBackup failed. Message: \r\n- dump failed\r\n- " + kFilesLine,
       true},
      {"database only", std::string(kDbLine) + "\r\n",
       head + "Database 备份成功。  \r\nBackup failed. Message: \r\n- " + kDbLine, true},
      {"neither", "PHP Fatal error: boom\n\nlast",
       head + "\r\nBackup failed. Message: \r\n- PHP Fatal error: boom\r\n- \r\n- last", false},
      {"no output", "", head + "\r\nBackup failed. Message: ", false},
      {"other capitalisation", "backuping database, successfully saved\n",
       head + "\r\nBackup failed. Message: \r\n- backuping database, successfully saved", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ui.panel.clear();
    world.backupOutput = c.output;
    std::string out = "untouched";
    out = RunBackup(rt).value_or(out);
    EXPECT_EQ(ui.panel, c.panel);
    EXPECT_EQ(out, c.folder ? BackupFolder("202612") : "");
  }
  const ProcessRequest& req = platform.commands.back();
  EXPECT_EQ(req.commandLine, rt.records().php.Exe + " \"" + rt.records().product.BackFile + "\"");
  EXPECT_FALSE(req.wait);
  EXPECT_TRUE(req.hideWindow);
  EXPECT_EQ(req.timeoutMs, 0) << "a big site's backup takes as long as it takes";
}

TEST_F(BackupTest, FolderIsNamedForTheMonthOfTheBackup) {
  world.backupOutput = std::string(kDbLine) + "\n" + kFilesLine + "\n";
  platform.now = LocalDateTime{2027, 5, 31, 23, 59, 0, 0};
  std::string out;
  out = RunBackup(rt).value_or(out);
  EXPECT_EQ(out, BackupFolder("202705"));
}

TEST_F(BackupTest, MegabytesOfOutputAreListedWhole) {
  std::string big;
  for (int i = 0; i < 200000; ++i) big += "line " + std::to_string(i) + " of noise\n";
  world.backupOutput = big;
  std::string out = "x";
  out = RunBackup(rt).value_or(out);
  EXPECT_EQ(out, "");
  const auto lines = ui.PanelLines();
  ASSERT_EQ(lines.size(), 4u + 200000u);
  EXPECT_EQ(lines.back(), "- line 199999 of noise");
}

// A failed script's output is shown on the panel (and by qxctl): the secrets
// it may print (a connection error, a configuration dump) are masked first.
TEST_F(BackupTest, AFailedScriptsOutputIsShownWithItsSecretsMasked) {
  const std::string access = "Zq7!kT9#mWx2vR";
  rt.records().userConfig.ApacheAuthPassword = access;
  rt.records().userConfig.ApacheAuthAccount = "admin";
  world.backupOutput = std::string(kFilesLine) + "\nconnect as admin/" + access +
                       " failed\n$dsn = 'mysql://root:Secr3t-Db@127.0.0.1/quorix';\n" +
                       "cut: " + access.substr(3) + "\n";
  RunBackup(rt);
  EXPECT_NE(ui.panel.find("Backup failed. Message: "), std::string::npos);
  for (const char* secret : {"Zq7!kT9#mWx2vR", "kT9#mWx2vR", "Secr3t-Db"})
    EXPECT_EQ(ui.panel.find(secret), std::string::npos) << secret << " in " << ui.panel;
  EXPECT_NE(ui.panel.find("\r\n- connect as admin/" + std::string(kSecretMask) + " failed"),
            std::string::npos)
      << ui.panel;
}

TEST_F(BackupTest, NothingHappensWithoutABackupScript) {
  rt.records().product.BackFile.clear();
  std::string out = "untouched";
  out = RunBackup(rt).value_or(out);
  EXPECT_EQ(out, "untouched");
  EXPECT_TRUE(platform.commands.empty());
  EXPECT_TRUE(ui.panel.empty());
}

TEST_F(BackupTest, InterpreterThatCannotStartTravelsUpAfterTheOpeningLines) {
  platform.failingPrograms.insert(rt.records().php.Exe + " \"" + rt.records().product.BackFile +
                                  "\"");
  std::string out;
  EXPECT_THROW(out = RunBackup(rt).value_or(out), CommandStartError);
  EXPECT_EQ(ui.panel, "\r\n\r\n正在备份......");
}

TEST_F(BackupTest, LocalAddressFromIpconfig) {
  const std::pair<std::string, std::string> cases[] = {
      {"\r\nWindows IP Configuration\r\n\r\nEthernet adapter Ethernet:\r\n\r\n"
       "   Connection-specific DNS Suffix  . : lan\r\n"
       "   Link-local IPv6 Address . . . . . : fe80::1c2d:3e4f:5a6b:7c8d%12\r\n"
       "   IPv4 Address. . . . . . . . . . . : 192.168.1.20\r\n"
       "   Subnet Mask . . . . . . . . . . . : 255.255.255.0\r\n"
       "   Default Gateway . . . . . . . . . : 192.168.1.1\r\n",
       "192.168.1.20"},
      {"   IPv4 地址 . . . . . . . . . . . . : 10.0.0.7(首选)\r\n", "10.0.0.7"},
      {"a: 1.2.3.4 b: 5.6.7.8 c: 9.9.9.x\n", "5.6.7.8"},  // the last one that matches
      {"x: 1234.5.6.78999\n", "1234.5.6.78999"},          // no range check
      {"no colon 1.2.3.4\nx:1.2.3.4\n", "127.0.0.1"},
      {"   IPv6 Address. . . : ::1\n", "127.0.0.1"},
      {"", "127.0.0.1"},
  };
  rt.DebugMode = 1;
  for (const auto& [output, address] : cases) {
    world.ipconfigOutput = output;
    EXPECT_EQ(GetLocalIP(rt), address) << output;
    EXPECT_NE(platform.console.rfind("\r\n> GetLocalIP: " + address), std::string::npos);
  }
  EXPECT_EQ(platform.commands.back().commandLine, "ipconfig");
  EXPECT_FALSE(platform.commands.back().wait);
  EXPECT_EQ(platform.commands.back().timeoutMs, rt.CommandTimeoutMs) << "a tool keeps the bound";
}

TEST_F(BackupTest, InitBatPassesTheLocalAddressAndReadsTheExitCode) {
  rt.DebugMode = 1;
  rt.records().apache.Port = 8080;
  world.ipconfigOutput = "   IPv4 Address. . . . . . . . . . . : 192.168.1.20\r\n";
  EXPECT_TRUE(InitBat(rt));
  ASSERT_EQ(world.initArgs.size(), 1u);
  EXPECT_EQ(world.initArgs[0],
            (std::vector<std::string>{rt.records().product.InitBatFile, rt.records().php.Exe,
                                      "http://192.168.1.20:8080/quorix/"}));
  EXPECT_TRUE(platform.commands.back().wait);
  EXPECT_EQ(platform.commands.back().timeoutMs, 0) << "the script takes as long as it takes";
  EXPECT_NE(platform.console.find("\r\n> InitBat: true"), std::string::npos);

  world.initExit = 3;
  world.ipconfigOutput.clear();
  EXPECT_FALSE(InitBat(rt));
  EXPECT_EQ(world.initArgs.back().back(), "http://127.0.0.1:8080/quorix/");
  EXPECT_NE(platform.console.find("\r\n> InitBat: false"), std::string::npos);

  rt.records().product.InitBatFile.clear();
  platform.commands.clear();
  EXPECT_FALSE(InitBat(rt));
  EXPECT_TRUE(platform.commands.empty());
}

// The folder window and the services console are the user's: started and let
// go, with the command lines, window flags and trace they always had.
TEST_F(BackupTest, SystemWindowsAreLaunchedAsBefore) {
  rt.DebugMode = 1;
  OpenFolderInExplorer(rt, rt.records().apache.LogDir);
  OpenServicesConsole(rt);
  ASSERT_EQ(platform.commands.size(), 2u);
  const ProcessRequest& folder = platform.commands[0];
  const ProcessRequest& console = platform.commands[1];
  EXPECT_EQ(folder.commandLine, "explorer " + rt.records().apache.LogDir);
  EXPECT_FALSE(folder.hideWindow);
  EXPECT_EQ(console.commandLine, "cmd.exe /c \"start services.msc\"");
  EXPECT_TRUE(console.hideWindow);
  for (const ProcessRequest* req : {&folder, &console}) {
    EXPECT_TRUE(req->detached) << req->commandLine;
    EXPECT_FALSE(req->wait);
    EXPECT_EQ(req->workDir, rt.records().os.Location);
  }
  EXPECT_NE(platform.console.find("\r\n> Excute Commands: explorer " + rt.records().apache.LogDir +
                                  " (wait? false)\r\n> Excute Commands: cmd.exe /c \"start "
                                  "services.msc\" (wait? false)"),
            std::string::npos)
      << platform.console;

  platform.failingPrograms.insert("cmd.exe /c \"start services.msc\"");
  try {
    OpenServicesConsole(rt);
    FAIL() << "no error raised";
  } catch (const CommandStartError& e) {
    EXPECT_STREQ(e.what(), "Failed to execute cmd.exe /c \"start services.msc\" : 2");
  }
}

// The menu commands as the headless front end runs them.
TEST_F(BackupTest, MenuCommandsAskAndOpenTheFolder) {
  world.backupOutput = std::string(kDbLine) + "\n" + kFilesLine + "\n";
  ui.answers = {true};
  EXPECT_TRUE(BackupCommand(rt));
  ASSERT_EQ(ui.questions.size(), 1u);
  EXPECT_EQ(ui.questions[0], "成功备份到" + BackupFolder("202612") + "目录, 是否进入该目录查看？");
  EXPECT_EQ(platform.commands.back().commandLine, "explorer " + BackupFolder("202612"));
  EXPECT_FALSE(platform.commands.back().hideWindow);
  EXPECT_TRUE(platform.commands.back().detached);

  world.backupOutput = "nothing";
  EXPECT_FALSE(BackupCommand(rt));
  EXPECT_EQ(ui.messages.back(), "备份失败，详情参见面板输出信息。");

  rt.records().mysql.Status = "stopped";
  platform.commands.clear();
  EXPECT_FALSE(BackupCommand(rt));
  EXPECT_EQ(ui.messages.back(), "备份失败，因为服务没有运行，请启动服务后进行备份。");
  EXPECT_TRUE(platform.commands.empty());

  world.initExit = 1;
  EXPECT_FALSE(InitBatCommand(rt));
  EXPECT_EQ(ui.messages.back(), "执行失败。");
  world.initExit = 0;
  ui.answers = {false};
  EXPECT_TRUE(InitBatCommand(rt));
  EXPECT_EQ(ui.questions.back(),
            "成功生成批处理文件，是否到" + rt.records().product.BinDir + "目录下查看？");
  EXPECT_NE(platform.commands.back().commandLine.rfind("explorer", 0), 0u);
}

}  // namespace
}  // namespace qx::test
