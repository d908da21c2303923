// qxctl report on installations of the stand-in world: one whose passwords
// are known, one with parts missing, and one with special files in place of
// files.
#include <gtest/gtest.h>
#include <sys/stat.h>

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

// A FIFO (which an open would wait on for a writer) or a link to /dev/zero
// (which never ends) in place of a file the report reads: the report neither
// waits nor fills memory; it prints what it gathered and lists the rest. The
// password file among them: with a password unknown, no log line is quoted.
TEST_F(QxctlReport, SpecialFilesInPlaceOfFilesAreListedAsNotRead) {
  for (const char* file : {"apache/logs/error.log", "quorix/VERSION"}) {
    std::filesystem::remove(Path(file));
    ASSERT_EQ(::mkfifo(Path(file).c_str(), 0600), 0) << file;
  }
  WriteText("php/logs/php_error.log", "[15-Dec-2026] PHP Fatal error:  in my.php:3\n");
  std::filesystem::remove(Path("apache/auth/.htaccess"));
  std::filesystem::create_symlink("/dev/zero", Path("apache/auth/.htaccess"));

  ToolRun r = Qx({"report"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out.find("Quorix support report\nNOTE: the known passwords could not all be read"),
            0u)
      << r.out;
  EXPECT_EQ(r.out.find("PHP Fatal error"), std::string::npos) << r.out;
  const size_t notRead = r.out.find("== Not read ==");
  ASSERT_NE(notRead, std::string::npos) << r.out;
  for (const char* file : {"apache/logs/error.log", "quorix/VERSION", "apache/auth/.htaccess"}) {
    EXPECT_NE(r.out.find(Path(file) + " (not a regular file)", notRead), std::string::npos)
        << file << "\n"
        << r.out;
  }
  EXPECT_NE(r.out.find("status: not installed"), std::string::npos) << r.out;
}

}  // namespace
}  // namespace qx::test
