// The database password, the backup and the initialisation script against the
// stand-in world: a running simulated database server, the client mysql.exe,
// php.exe and the demo product's own scripts.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <algorithm>

#include <cstdlib>
#include <filesystem>

#include "base/command_runner.h"
#include "config/layout.h"
#include "config/user_settings.h"
#include "config/version.h"
#include "flows/db_password.h"
#include "flows/sequences.h"
#include "site/backup.h"
#include "winsim_fixture.h"

namespace qx::test {
namespace {

class SiteData : public LaidOutWinsimTest {
 protected:
  void SetUp() override {
    LaidOutWinsimTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(StartServices(*rt)) << ui.panel;  // the weak-password offer is declined
    ui.panel.clear();
  }
  // The simulated server's live password of an account ("root@localhost").
  std::string ServerPassword(const std::string& account) {
    const std::string json = ReadText("winsim/state/mysql_server.json");
    const size_t users = json.find("\"users\"");
    const size_t at = json.find("\"" + account + "\": \"", users);
    if (at == std::string::npos) return "(none)";
    std::string value;
    for (size_t i = at + account.size() + 5; i < json.size() && json[i] != '"'; ++i) {
      if (json[i] == '\\') ++i;  // the test passwords need no \u escapes
      value += json[i];
    }
    return value;
  }
  bool LogMentions(const std::string& text) {
    for (const auto& line : CommandLog())
      if (line.find(text) != std::string::npos) return true;
    return false;
  }
  void UseServerVersion(const std::string& text) {
    WriteText("winsim/state/mysqld_version", text);
    rt->records().mysql.Version = GetVersion(*rt, "mysql", false);
  }
};

TEST_F(SiteData, WeakPasswordOfferAfterTheStartChangesServerAndProduct) {
  ASSERT_EQ(GetMySqlPassword(*rt), "");
  ui.inputAnswers = {std::string("Str0ngAfterStart")};
  ASSERT_TRUE(StartServices(*rt)) << ui.panel;
  ASSERT_EQ(ui.inputs.size(), 2u);  // declined in SetUp, accepted now
  EXPECT_EQ(ui.inputs[1].initial.size(), 11u);
  EXPECT_EQ(ServerPassword("root@localhost"), "Str0ngAfterStart");
  EXPECT_EQ(ServerPassword("quorix@%"), "Str0ngAfterStart");
  EXPECT_EQ(GetMySqlPassword(*rt), "Str0ngAfterStart");
  EXPECT_TRUE(ui.messages.empty()) << ui.messages[0];

  // Strong now: the next start offers nothing.
  ASSERT_TRUE(StartServices(*rt));
  EXPECT_EQ(ui.inputs.size(), 2u);
}

TEST_F(SiteData, AwkwardPasswordsOnEveryKindOfServer) {
  const std::string versions[] = {
      "mysqld.exe  Ver 5.6.21 for Win64 on x86_64 (MySQL Community Server (GPL))",
      "mysqld.exe  Ver 5.7.44 for Win64 on x86_64 (MySQL Community Server (GPL))",
      "mysqld.exe  Ver 8.0.36 for Win64 on x86_64 (MySQL Community Server - GPL)",
      "mysqld.exe  Ver 10.3.39-MariaDB for Win64 on AMD64 (mariadb.org binary distribution)",
      "mysqld.exe  Ver 10.11.6-MariaDB for Win64 on AMD64 (mariadb.org binary distribution)",
  };
  // One text with every awkward character, and a long one; each server kind
  // also once with no version text (old statements first, then ALTER USER).
  const std::string awkward = "it's \"q\" \\b\\ ;DROP TABLE mysql.user;-- 100%_x #密码Ü";
  const std::string passwords[] = {awkward, std::string(300, 'L') + "'"};
  for (const auto& version : versions) {
    for (const bool knowVersion : {true, false}) {
      UseServerVersion(version);
      if (!knowVersion) rt->records().mysql.Version.clear();
      for (const auto& base : passwords) {
        if (!knowVersion && base != awkward) continue;
        const std::string pw = base + (knowVersion ? "" : "?");
        SCOPED_TRACE(version + (knowVersion ? "" : " (version unknown)") + ": " + pw);
        ui.messages.clear();
        ASSERT_TRUE(ChangeMySqlPassword(*rt, pw))
            << (ui.messages.empty() ? std::string() : ui.messages[0]);
        for (const char* account : {"root@localhost", "root@127.0.0.1", "quorix@localhost"})
          EXPECT_EQ(ServerPassword(account), pw) << account;
        EXPECT_EQ(GetMySqlPassword(*rt), pw);
        EXPECT_FALSE(LogMentions(pw));
      }
    }
  }
  for (const auto& entry : std::filesystem::directory_iterator(root + "runner"))
    EXPECT_NE(entry.path().extension(), ".cnf") << "option file left behind: " << entry.path();
}

TEST_F(SiteData, RefusalsNameTheServersError) {
  // The file no longer matches the server.
  std::string conf = ReadText("quorix/config/my.php");
  const std::string live = "$config->db->password    = '';";
  ASSERT_NE(conf.find(live), std::string::npos) << conf;
  WriteText("quorix/config/my.php",
            conf.replace(conf.find(live), live.size(), "$config->db->password    = 'wrong';"));
  EXPECT_FALSE(ChangeMySqlPassword(*rt, "n3w_pw"));
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_EQ(ui.messages[0],
            "更改数据库密码失败。ERROR 1045 (28000): Access denied for user 'root'@'localhost' "
            "(using password: YES)");
  EXPECT_EQ(GetMySqlPassword(*rt), "wrong");

  StageFault("mysql_unreachable");
  EXPECT_FALSE(ChangeMySqlPassword(*rt, "n3w_pw"));
  EXPECT_NE(ui.messages.back().find("ERROR 2003 (HY000)"), std::string::npos) << ui.messages.back();
  ClearFault("mysql_unreachable");

  ASSERT_TRUE(StopServices(*rt));
  EXPECT_FALSE(ChangeMySqlPassword(*rt, "n3w_pw"));
  EXPECT_EQ(ui.messages.back(), "更改数据库密码失败，MySql 服务器没有运行，请先启动服务再试。");
}

TEST_F(SiteData, BackupRunsTheProductsScriptAndReportsEachHalf) {
  std::string folder;
  folder = RunBackup(*rt).value_or(folder);
  ASSERT_FALSE(folder.empty()) << ui.panel;
  EXPECT_NE(ui.panel.find("正在备份......Database 备份成功。  Files 备份成功。  "),
            std::string::npos)
      << ui.panel;
  EXPECT_EQ(ui.panel.find("Backup failed"), std::string::npos);
  int files = 0;
  for (const auto& e : std::filesystem::directory_iterator(folder)) files += e.is_regular_file();
  EXPECT_EQ(files, 2);

  ui.panel.clear();
  StageFault("backup_db_fails");
  folder = RunBackup(*rt).value_or(folder);
  EXPECT_FALSE(folder.empty());
  EXPECT_NE(ui.panel.find("Files 备份成功。  \r\nBackup failed. Message: \r\n- "),
            std::string::npos)
      << ui.panel;
  EXPECT_NE(ui.panel.find("\r\n- Backuping database failed: staged fault"), std::string::npos);

  ui.panel.clear();
  StageFault("backup_files_fails");
  StageFault("backup_noise", "", "3");
  folder = RunBackup(*rt).value_or(folder);
  EXPECT_EQ(folder, "");
  // 3 MB of noise: the panel gets its beginning and its end, and a line
  // saying how much of the middle was left out.
  EXPECT_GT(ui.panel.size(), kUntimedOutputCap / 2);
  EXPECT_LT(ui.panel.size(), 2 * kUntimedOutputCap + 64 * 1024);
  EXPECT_NE(ui.panel.find("\r\n- ……（省略了 "), std::string::npos);
  EXPECT_NE(ui.panel.find("\r\n- Backuping files failed: staged fault"), std::string::npos);
}

// A script that writes more than the output cap keeps still finds its success
// lines: the database line stands in the middle the cap leaves out.
TEST_F(SiteData, BackupSuccessLinesCountWhereverTheyStandInALongOutput) {
  StageFault("backup_noise", "", "0.4");
  StageFault("backup_listing", "", "0.8");
  std::string folder;
  folder = RunBackup(*rt).value_or(folder);
  ASSERT_FALSE(folder.empty()) << ui.panel.substr(0, 2000);
  EXPECT_NE(ui.panel.find("正在备份......Database 备份成功。  Files 备份成功。  "),
            std::string::npos)
      << ui.panel.substr(0, 2000);
  EXPECT_EQ(ui.panel.find("Backup failed"), std::string::npos);

  // Failed, the same output is listed on line boundaries: each listed line is
  // whole (valid UTF-8, no piece of a line), and the kept database line shows.
  StageFault("backup_files_fails");
  ui.panel.clear();
  EXPECT_EQ(RunBackup(*rt).value_or("?"), folder);
  EXPECT_NE(ui.panel.find("\r\n- Backuping database, successfully saved to "), std::string::npos);
  size_t listed = 0, leftOutLines = 0;
  for (size_t at = ui.panel.find("\r\n- "); at != std::string::npos;
       at = ui.panel.find("\r\n- ", at + 1)) {
    const size_t end = std::min(ui.panel.find("\r\n", at + 2), ui.panel.size());
    const std::string line = ui.panel.substr(at + 4, end - at - 4);
    ++listed;
    if (line.find("（省略了 ") != std::string::npos) {
      ++leftOutLines;
      continue;
    }
    const bool known = line.rfind("noise noise", 0) == 0 || line.rfind("a www/static/", 0) == 0 ||
                       line.rfind("Backup", 0) == 0;
    EXPECT_TRUE(known) << "a cut line: " << line;
    if (line.rfind("a www/static/", 0) == 0) {
      EXPECT_EQ(line, "a www/static/\xE5\x9B\xBE\xE7\x89\x87/photo.jpg");
    }
  }
  EXPECT_EQ(leftOutLines, 2u);  // before and after the kept database line
  EXPECT_GT(listed, 1000u);
  // Short lines: the bound on lines, not on bytes, is what holds them.
  EXPECT_LE(listed, kUntimedOutputLines + 8);
}

TEST_F(SiteData, InitBatRunsTheProductsScriptWithTheLocalAddress) {
  WriteText("winsim/state/ipconfig.txt",
            "\r\nWindows IP Configuration\r\n\r\nEthernet adapter Ethernet:\r\n\r\n"
            "   IPv4 Address. . . . . . . . . . . : 192.168.1.20(Preferred)\r\n"
            "   Subnet Mask . . . . . . . . . . . : 255.255.255.0\r\n");
  ASSERT_TRUE(InitBat(*rt));
  EXPECT_EQ(ReadText("quorix/bin/address.txt"),
            "http://192.168.1.20:" + std::to_string(webPort) + "/quorix/\r\n");
  EXPECT_NE(ReadText("quorix/bin/backup.bat").find(root + "php/php.exe"), std::string::npos);

  // This machine's own adapters, in the Windows layout.
  std::filesystem::remove(Path("winsim/state/ipconfig.txt"));
  const std::string ip = GetLocalIP(*rt);
  EXPECT_EQ(std::count(ip.begin(), ip.end(), '.'), 3) << ip;

  WriteText("quorix/bin/init.bat", "#!/bin/sh\nexit 4\n");
  EXPECT_FALSE(InitBat(*rt));
}

}  // namespace
}  // namespace qx::test

namespace qx::test {
namespace {

// Debian's MariaDB behind the stand-in names: the statements and the option
// file must be right for a real server, not only for the simulated one.
class SiteDataReal : public SiteData {
 protected:
  WinsimOptions Options() const override {
    WinsimOptions o;
    o.mode = "real";
    o.linuxTemplates = true;
    return o;
  }
  void SetUp() override {
    if (std::system("command -v mariadbd >/dev/null 2>&1 && command -v mariadb >/dev/null 2>&1"))
      GTEST_SKIP() << "Debian's MariaDB is not installed";
    SiteData::SetUp();
  }
  int RealLogin(const std::string& password) {
    WriteText("login.cnf", "[client]\npassword=\"" + Escaped(password) + "\"\n");
    ::chmod(Path("login.cnf").c_str(), 0600);
    return RunTool({"mariadb", "--defaults-file=" + Path("login.cnf"), "--protocol=TCP",
                    "--host=127.0.0.1", "--port=" + std::to_string(dbPort), "--user=root", "-e",
                    "SELECT 1"})
        .exitCode;
  }
  static std::string Escaped(const std::string& text) {
    std::string out;
    for (char c : text) {
      if (c == '\\' || c == '"' || c == '\'') out += '\\';
      out += c;
    }
    return out;
  }
};

TEST_F(SiteDataReal, AwkwardPasswordsOnMariaDb) {
  UseServerVersion("");  // the real server's own version text
  ASSERT_NE(rt->records().mysql.Version.find("MariaDB"), std::string::npos)
      << rt->records().mysql.Version;
  for (const std::string& pw :
       {std::string("it's \"q\" \\b\\ ;DROP TABLE mysql.user;-- 100%_x #密码Ü"),
        std::string(300, 'L') + "'"}) {
    ui.messages.clear();
    ASSERT_TRUE(ChangeMySqlPassword(*rt, pw)) << (ui.messages.empty() ? "" : ui.messages[0]);
    EXPECT_EQ(RealLogin(pw), 0);
    EXPECT_NE(RealLogin(pw + "x"), 0);
    EXPECT_EQ(GetMySqlPassword(*rt), pw);
  }
}

}  // namespace
}  // namespace qx::test

namespace qx::test {
namespace {

TEST_F(SiteDataReal, DemoBackupScriptUnderDebianPhp) {
  if (std::system("php -r 'exit(function_exists(\"mysqli_connect\") ? 0 : 1);'"))
    GTEST_SKIP() << "Debian's php has no mysqli";
  std::string folder;
  folder = RunBackup(*rt).value_or(folder);
  ASSERT_FALSE(folder.empty()) << ui.panel;
  EXPECT_NE(ui.panel.find("Database 备份成功。  Files 备份成功。  "), std::string::npos)
      << ui.panel;
  int files = 0;
  for (const auto& e : std::filesystem::directory_iterator(folder)) files += e.is_regular_file();
  EXPECT_EQ(files, 2);
}

}  // namespace
}  // namespace qx::test
