// qxctl report on installations of the stand-in world: one whose passwords
// are known, and one with parts missing.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "winsim_fixture.h"

namespace qx::test {
namespace {

using QxctlReport = QxctlWinsimTest;

TEST_F(QxctlReport, PrintsTheInstallationWithEveryPasswordMasked) {
  const std::string dbPassword = "Db7reportPw";
  WriteText("quorix/config/my.php",
            "<?php\r\n$config->db->password    = '" + dbPassword + "';\r\n");
  ToolRun start = Qx({"start"});
  ASSERT_EQ(start.exitCode, 0) << start.out << start.err;
  const std::string access =
      nlohmann::json::parse(ReadText("runner/config.user.json"))["ApacheAuthPassword"];
  ASSERT_GE(access.size(), 8u);
  const std::string hashLine = ReadText("apache/auth/.htaccess");
  const std::string hash = hashLine.substr(hashLine.find(':') + 1, 20);
  ASSERT_GE(hash.size(), 10u) << hashLine;
  // Logs that carry the secrets the way servers and the product let them slip.
  WriteText("php/logs/php_error.log",
            "[15-Dec-2026] PHP Fatal error:  Uncaught PDOException: PDO->__construct('mysql:', "
            "'root', '" +
                dbPassword + "')\n");
  WriteText("apache/logs/error.log",
            "[x] [mpm_winnt:notice] AH00455: Apache configured -- resuming normal operations\n"
            "[x] [auth_basic:error] user quorix: password " +
                access + " mismatch, stored " + hashLine + "\n");

  WriteText("mysql/data/mysql_error.log",
            "2026-12-15 0 [Note] Starting MariaDB 10.11.6-MariaDB as process 7\n"
            "2026-12-15 0 [ERROR] ALTER USER root IDENTIFIED BY '" +
                dbPassword + "' failed\n");

  ToolRun r = Qx({"report"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  for (const std::string& secret : {dbPassword, access, hash}) {
    EXPECT_EQ(r.out.find(secret), std::string::npos) << secret << "\n" << r.out;
  }
  for (const std::string& part :
       {std::string("== Versions =="), std::string("apacheqx:"), std::string("status: running"),
        std::string("belongs to this installation: yes"),
        std::string("port " + std::to_string(webPort) + ": held"), std::string("PHP Fatal error"),
        std::string("[ERROR] ALTER USER root IDENTIFIED BY '********' failed"),
        std::string("qxctl keeps no message panel"), std::string("(everything was read)")}) {
    EXPECT_NE(r.out.find(part), std::string::npos) << part << "\n" << r.out;
  }
  ASSERT_EQ(Qx({"stop"}).exitCode, 0);
}

TEST_F(QxctlReport, ADamagedInstallationStillGetsItsReport) {
  std::filesystem::remove(Path("runner/config.ini"));
  std::filesystem::remove_all(Path("php"));
  std::filesystem::remove_all(Path("apache/bin"));
  ToolRun r = Qx({"report"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  const size_t notRead = r.out.find("== Not read ==");
  ASSERT_NE(notRead, std::string::npos) << r.out;
  const std::string tail = r.out.substr(notRead);
  for (const std::string& said :
       {std::string("config.ini (missing)"), std::string("php version"),
        std::string("httpd.exe (missing)"), std::string("configuration test")}) {
    EXPECT_NE(tail.find(said), std::string::npos) << said << "\n" << r.out;
  }
  EXPECT_NE(r.out.find("status: not installed"), std::string::npos) << r.out;
}

}  // namespace
}  // namespace qx::test
