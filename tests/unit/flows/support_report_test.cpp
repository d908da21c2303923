#include "flows/support_report.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "base/secret_mask.h"
#include "fakes/fake_ui.h"
#include "platform/paths.h"
#include "support/install_folder.h"
#include "support/service_world.h"

namespace qx::test {
namespace {

const char kReportAccessPassword[] = "Acc3ssPw0rdX";
const char kReportDbPassword[] = "DbPw9secretZ";
const char kReportApr1Hash[] = "$apr1$s4lt1234$Zq1m3oVt5uG0a3BqkqEw1.";
const char kReportMysqlHash[] = "*A4B6157319038724E3560894F7F932C8886EBFCF";

// An installation whose passwords the test knows, with logs that let them
// slip in every way a server or the product can.
class SupportReportTest : public ::testing::Test {
 protected:
  SupportReportTest() {
    platform.programPath = dir.Program();
    dir.LayOut(rt);
    dir.MakeFolders(rt);
    Records& r = rt.records();
    r.userConfig.ApacheAuthAccount = "quorix";
    r.userConfig.ApacheAuthPassword = kReportAccessPassword;
    r.apache.Port = 8080;
    r.mysql.Port = 3307;
    r.php.Version = "PHP 8.2.7 (cli)";
    r.apache.Version = "Server version: Apache/2.4.58 (Win64)";
    r.mysql.Version = "mysqld  Ver 10.11.6-MariaDB for Win64";
    PutFile(r.product.MyConfigFile,
            std::string("<?php\r\n$config->db->password    = '") + kReportDbPassword + "';\r\n");
    PutFile(r.apache.AuthFile, std::string("quorix:") + kReportApr1Hash + "\n");

    const std::string L = r.os.Location;
    r.os.ConfigFile = dir.Runner() + "config.ini";
    r.os.UserConfigFile = dir.Runner() + "config.user.json";
    for (const std::string& file :
         {r.os.ConfigFile, r.os.UserConfigFile, r.apache.Exe, r.mysql.ServerExe}) {
      PutFile(file, "");
    }
    PutFile(r.apache.ConfigFile, "ServerRoot \"" + L + "apache\"\nErrorLog \"logs/error.log\"\n");
    PutFile(r.mysql.ConfigFile,
            "[mysqld]\ndatadir=\"" + L + "mysql/data\"\nlog-error=\"mysql_error.log\"\n");
    PutFile(r.php.ConfigFile, "error_log = \"" + L + "php/logs/php_error.log\"\n");
    PutFile(L + "apache/logs/error.log",
            "[x] [mpm_winnt:notice] AH00455: Apache/2.4.58 (Win64) configured -- resuming normal "
            "operations\n"
            "[x] [auth_basic:error] [client 127.0.0.1] AH01617: user quorix: authentication "
            "failure for \"/\": Password Mismatch\n"
            "[x] [core:info] Authorization: Basic " +
                Base64(std::string("quorix:") + kReportAccessPassword) + "\n");
    PutFile(L + "mysql/data/mysql_error.log",
            "2026-12-15 0 [Note] Starting MariaDB 10.11.6-MariaDB source revision as process 7\n"
            "2026-12-15 0 [ERROR] Query: ALTER USER root IDENTIFIED BY '" +
                std::string(kReportDbPassword) + "'\n" + "2026-12-15 0 [ERROR] stored hash " +
                kReportMysqlHash + "\n");
    PutFile(L + "php/logs/php_error.log",
            std::string("[15-Dec-2026] PHP Fatal error:  Uncaught PDOException in my.php:3\n") +
                "#0 my.php(3): PDO->__construct('mysql:host=127.0.0.1;port=3307', 'root', '" +
                kReportDbPassword + "')\n");

    world.Set({{"apacheqx", ServiceWorld::Running}, {"mysqlqx", ServiceWorld::NotInstalled}});
    platform.busyPorts = {8080};
    platform.owners[8080] = "httpd.exe (pid 4242)";
    platform.handler = [this](const ProcessRequest& req) {
      if (auto answer = world.Answer(req)) return *answer;
      ProcessResult res;
      if (req.commandLine.find("httpd.exe -t -f") != std::string::npos) {
        res.err = "Syntax OK\n";
      }
      return res;
    };
  }

  std::string Report(std::vector<std::string> panel) {
    SupportReportInput input;
    input.panelLines = std::move(panel);
    return BuildSupportReport(rt, input);
  }

  InstallFolder dir;
  OwnerAwarePlatform platform;
  FakeUi ui;
  Runtime rt{platform, ui};
  ServiceWorld world{rt};
};

TEST_F(SupportReportTest, NoPasswordNorHashLeavesInIt) {
  const std::string report = Report({"用户名:quorix 密码:" + std::string(kReportAccessPassword),
                                     "new database password: " + std::string(kReportDbPassword)});
  for (const std::string& secret :
       {std::string(kReportAccessPassword), std::string(kReportDbPassword),
        std::string(kReportApr1Hash), std::string(kReportMysqlHash),
        Base64(std::string("quorix:") + kReportAccessPassword), std::string("$apr1$")}) {
    EXPECT_EQ(report.find(secret), std::string::npos) << secret << "\n" << report;
  }
  // What the report is for is still there.
  for (const std::string& part :
       {std::string("Apache/2.4.58 (Win64)"), std::string("10.11.6-MariaDB"),
        std::string("PHP 8.2.7"), std::string("apacheqx:"), std::string("status: running"),
        std::string("belongs to this installation: yes"), std::string("status: not installed"),
        std::string("port 8080: held by httpd.exe (pid 4242)"), std::string("port 3307: free"),
        std::string("Syntax OK"), std::string("Password Mismatch"), std::string("PHP Fatal error"),
        std::string("access account: quorix"), std::string("access password set: yes"),
        std::string("(everything was read)")}) {
    EXPECT_NE(report.find(part), std::string::npos) << part << "\n" << report;
  }
}

TEST_F(SupportReportTest, ADamagedInstallationSaysWhatCouldNotBeRead) {
  const Records& r = rt.records();
  std::filesystem::remove_all(r.os.Location + "php");
  std::filesystem::remove(r.mysql.ConfigFile);
  std::filesystem::remove(r.apache.Exe);
  world.Set({{"apacheqx", ServiceWorld::NotInstalled}, {"mysqlqx", ServiceWorld::NotInstalled}});
  // A program that cannot start: the configuration test.
  platform.failingPrograms.insert(r.os.Location + "apache" + Sep() + "bin" + Sep() +
                                  "httpd.exe -t -f \"" + r.apache.ConfigFile + "\"");
  rt.records().php.Version.clear();

  const std::string report = Report({});
  const size_t notRead = report.find("== Not read ==");
  ASSERT_NE(notRead, std::string::npos) << report;
  const std::string tail = report.substr(notRead);
  for (const std::string& said :
       {std::string("PHP error log " + r.os.Location + "php/logs/php_error.log (missing)"),
        std::string("database error log (" + r.mysql.ConfigFile + " cannot be read)"),
        std::string("httpd.exe (missing)"), std::string("configuration test"),
        std::string("php version")}) {
    EXPECT_NE(tail.find(said), std::string::npos) << said << "\n" << report;
  }
  // The parts that could be read are there all the same.
  EXPECT_NE(report.find("web server error log: "), std::string::npos) << report;
  EXPECT_NE(report.find("Password Mismatch"), std::string::npos) << report;
  EXPECT_EQ(report.find(kReportAccessPassword), std::string::npos);
}

}  // namespace
}  // namespace qx::test
