#include "flows/support_report.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

#include "base/secret_mask.h"
#include "fakes/fake_ui.h"
#include "platform/paths.h"
#include "support/install_folder.h"
#include "support/service_world.h"

namespace qx::test {
namespace support_report_test {

const char kReportAccessPassword[] = "Acc3ssPw0rdX";
// Its '&' and '/' come out differently URL- and JSON-escaped.
const char kReportDbPassword[] = "DbPw9&s3/cr3tZ";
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
            "[x] [proxy:error] [client 127.0.0.1] AH01084: credentials " +
                Base64(std::string("quorix:") + kReportAccessPassword) + " refused\n");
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

// The forms of the two passwords a log can carry, written out here: a form
// the masker forgets must fail, not be forgotten on both sides. The access
// password's Base64 with its account from its first character that is the
// password's alone (what comes before tells the account only).
const std::vector<std::string> kReportPasswordForms{
    "Acc3ssPw0rdX",           "QWNjM3NzUHcwcmRY",   "OkFjYzNzc1B3MHJkWA", "DbPw9&s3/cr3tZ",
    "DbPw9%26s3%2Fcr3tZ",     "DbPw9%26s3%2fcr3tZ", "DbPw9&s3\\/cr3tZ",   "DbPw9&amp;s3/cr3tZ",
    "DbPw9%2526s3%252Fcr3tZ", "RGJQdzkmczMvY3IzdFo"};

// The first kSecretPiece-long piece of any of the forms in text.
std::string SurvivingPiece(const std::string& text,
                           const std::vector<std::string>& forms = kReportPasswordForms) {
  for (const std::string& form : forms) {
    for (size_t at = 0; at + kSecretPiece <= form.size(); ++at) {
      if (text.find(form.substr(at, kSecretPiece)) != std::string::npos) {
        return form.substr(at, kSecretPiece);
      }
    }
  }
  return {};
}

TEST_F(SupportReportTest, EveryFormOfAKnownPasswordIsMaskedBeforeALineIsCut) {
  const std::string L = rt.records().os.Location;
  const std::string pw = kReportDbPassword;
  const std::string fatal = "[15-Dec-2026] PHP Fatal error:  ";
  // The password starts six bytes before the cut of a quoted line ("  " and
  // 500 bytes): cut first, its first six characters would stay, too few to
  // be a piece of it.
  PutFile(L + "php/logs/php_error.log",
          fatal + "url mysql://root:DbPw9%26s3%2Fcr3tZ@127.0.0.1:3307/quorix\n" + fatal +
              "cut PDO->__construct('mysql:host=127.0.0.1', 'root', 'DbPw9&s3/c...')\n" + fatal +
              "json {\"db\":\"DbPw9&s3\\/cr3tZ\"}\n" + fatal + "straddling " +
              std::string(500 - 2 - 6 - fatal.size() - 11, '.') + pw + "\n");
  const std::string report =
      Report({"ALTER USER 'root'@'localhost' IDENTIFIED  BY '" + pw + "'",
              "<input name=\"p\" value=\"DbPw9&amp;s3/cr3tZ\">", "?p=DbPw9%26s3%2fcr3tZ&next=1",
              "next=%3Fp%3DDbPw9%2526s3%252Fcr3tZ", "seen cXVvcml4OkFjYzNzc1B3MHJkWA== twice"});
  EXPECT_EQ(SurvivingPiece(report), "") << report;
  EXPECT_EQ(report.find(pw.substr(0, 6)), std::string::npos) << report;
  for (const std::string& line :
       {std::string("url mysql://root:********@127.0.0.1:3307/quorix"),
        std::string("cut PDO->__construct('mysql:host=127.0.0.1', 'root', '********...')"),
        std::string("json {\"db\":\"********\"}"), std::string("straddling ...."),
        std::string("IDENTIFIED  BY '********'")}) {
    EXPECT_NE(report.find(line), std::string::npos) << line << "\n" << report;
  }
}

// A password file swapped for a FIFO or a link to /dev/zero: the report does
// not wait or fill memory, and since it cannot know every password, it quotes
// no line that could hold one.
TEST_F(SupportReportTest, WhenTheKnownPasswordsCannotBeReadNoLogOrPanelLineIsQuoted) {
  const Records& r = rt.records();
  std::filesystem::remove(r.product.MyConfigFile);
  std::filesystem::create_symlink("/dev/zero", r.product.MyConfigFile);
  std::filesystem::remove(r.apache.AuthFile);
  ASSERT_EQ(::mkfifo(r.apache.AuthFile.c_str(), 0600), 0);

  const std::string report = Report({"new database password: " + std::string(kReportDbPassword)});
  EXPECT_EQ(report.find("Quorix support report\nNOTE: the known passwords could not all be read"),
            0u)
      << report;
  for (const std::string& quoted : {std::string("Password Mismatch"), std::string("PHP Fatal"),
                                    std::string("ALTER USER"), std::string("new database")}) {
    EXPECT_EQ(report.find(quoted), std::string::npos) << quoted << "\n" << report;
  }
  const std::string notRead = report.substr(report.find("== Not read =="));
  for (const std::string& file : {r.product.MyConfigFile, r.apache.AuthFile}) {
    EXPECT_NE(notRead.find("- " + file + " (not a regular file)"), std::string::npos) << report;
  }
  // What is not outside text is still there.
  EXPECT_NE(report.find("status: running"), std::string::npos) << report;
}

// The panel's lines come as the core wrote them: a password in a code page's
// bytes is masked as it stands, and the line's controls are escaped after.
TEST_F(SupportReportTest, PanelLinesAreMaskedAsWrittenThenEscaped) {
  const std::string gbk = "Kx9\xB2\xE2mQ2vL7";
  PutFile(rt.records().product.MyConfigFile,
          "<?php\r\n$config->db->password    = '" + gbk + "';\r\n");
  const std::string report = Report({"db " + gbk + " \x1B[31mrefused\xE2\x80\xAE"});
  EXPECT_NE(report.find("  db ******** \\x1B[31mrefused\\u202E\n"), std::string::npos) << report;
  EXPECT_EQ(report.find("\x1B"), std::string::npos) << report;
}

// A password that is there but cannot be read is as unknown as one in a file
// that cannot be opened: the report quotes no line then, and says which.
TEST_F(SupportReportTest, APasswordThatCannotBeParsedIsUnknownAndNoLineIsQuoted) {
  Records& r = rt.records();
  struct Case {
    const char* what;
    std::string settings, myConfig, notRead;
  } cases[] = {
      {"settings that are no valid JSON", "{\"ApacheAuthPassword\":\"Zr8#kW2pLq9x\",}", "",
       r.os.UserConfigFile + " (not valid JSON"},
      {"a password that is no text", "{\"ApacheAuthPassword\":[\"Zr8#kW2pLq9x\"]}", "",
       r.os.UserConfigFile + " (ApacheAuthPassword is no text)"},
      {"a database password PHP computes", "",
       "<?php\r\n$config->db->password = \"Zr8#kW${suffix}\";\r\n",
       r.product.MyConfigFile + " (its database password line cannot be read)"},
  };
  for (const auto& c : cases) {
    // As the loader leaves the records when it could not read the password.
    r.userConfig.ApacheAuthPassword.clear();
    PutFile(r.os.UserConfigFile, c.settings);
    PutFile(r.product.MyConfigFile, c.myConfig.empty()
                                        ? std::string("<?php\r\n$config->db->password    = '") +
                                              kReportDbPassword + "';\r\n"
                                        : c.myConfig);
    const std::string report = Report({"user quorix: password Zr8#kW2pLq9x mismatch"});
    EXPECT_EQ(report.find("Zr8#kW2pLq9x"), std::string::npos) << c.what << "\n" << report;
    EXPECT_NE(report.find("NOTE: the known passwords could not all be read"), std::string::npos)
        << c.what << "\n"
        << report;
    const size_t notRead = report.find("== Not read ==");
    ASSERT_NE(notRead, std::string::npos) << report;
    EXPECT_NE(report.find("- " + c.notRead, notRead), std::string::npos) << c.what << "\n"
                                                                         << report;
  }
}

// A password the loader set aside (too long for the password file) or a
// database password in double quotes is read from its file and masked.
TEST_F(SupportReportTest, APasswordTheLoaderSetAsideIsMaskedAll) {
  Records& r = rt.records();
  const std::string longPassword = "Lq7#" + std::string(300, 'x') + "#9zR";
  r.userConfig.ApacheAuthPassword.clear();
  PutFile(r.os.UserConfigFile,
          "{\"ApacheAuthAccount\":\"quorix\",\"ApacheAuthPassword\":\"" + longPassword + "\"}");
  PutFile(r.product.MyConfigFile, "<?php\r\n$config->db->password = \"Kx9#mQ2vL7pR\";\r\n");
  const std::string report =
      Report({"user quorix: password " + longPassword + " mismatch", "db Kx9#mQ2vL7pR refused"});
  for (const std::string& line :
       {std::string("user quorix: password ******** mismatch"), std::string("db ******** refused"),
        std::string("(everything was read)")}) {
    EXPECT_NE(report.find(line), std::string::npos) << line << "\n" << report;
  }
}

// "admin" and "mysql" are in every report: masked wherever they appear they
// would mask the account, the paths and the service names, and show where the
// password is. The report says they are weak instead.
TEST_F(SupportReportTest, AWeakPasswordIsNamedWeakInsteadOfMaskingOrdinaryWords) {
  Records& r = rt.records();
  r.userConfig.ApacheAuthAccount = "admin";
  r.userConfig.ApacheAuthPassword = "admin";
  PutFile(r.product.MyConfigFile, "<?php\r\n$config->db->password    = 'mysql';\r\n");
  const std::string report = Report({"用户名:admin 密码:admin"});
  for (const std::string& part :
       {std::string("access account: admin"), std::string("mysqlqx:"), r.mysql.ServerExe + "\n",
        std::string("用户名:admin 密码:********"), std::string("note: the access password is weak"),
        "note: the database password in " + r.product.MyConfigFile + " is weak"}) {
    EXPECT_NE(report.find(part), std::string::npos) << part << "\n" << report;
  }
}

// A strong password with a run of eight letters in it (one in three of 20
// random [a-z0-9]) or a hex one with a run of digits: masked wherever it
// stands, and never called weak, which would be false and a hint.
TEST_F(SupportReportTest, AStrongPasswordWithAWordOrNumberInItIsMaskedAndNotCalledWeak) {
  Records& r = rt.records();
  r.userConfig.ApacheAuthPassword = "q7wxkzbtrmp4vn2c8hd9";
  const std::string db = "3f9a0c4123456789b7e2d5c8a1f6e4d0";
  PutFile(r.product.MyConfigFile, "<?php\r\n$config->db->password    = '" + db + "';\r\n");
  const std::string report = Report(
      {"user quorix: password q7wxkzbtrmp4vn2c8hd9 mismatch", "mysql said " + db + " is wrong"});
  EXPECT_EQ(report.find("weak"), std::string::npos) << report;
  for (const std::string& line : {std::string("user quorix: password ******** mismatch"),
                                  std::string("mysql said ******** is wrong")}) {
    EXPECT_NE(report.find(line), std::string::npos) << line << "\n" << report;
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

  // A FIFO in place of a log and of a VERSION file: read without waiting.
  std::filesystem::remove(r.os.Location + "apache/logs/error.log");
  ASSERT_EQ(::mkfifo((r.os.Location + "apache/logs/error.log").c_str(), 0600), 0);
  std::filesystem::remove(r.product.VersionFile);
  ASSERT_EQ(::mkfifo(r.product.VersionFile.c_str(), 0600), 0);

  const std::string report = Report({});
  const size_t notRead = report.find("== Not read ==");
  ASSERT_NE(notRead, std::string::npos) << report;
  const std::string tail = report.substr(notRead);
  for (const std::string& said :
       {std::string("PHP error log " + r.os.Location + "php/logs/php_error.log (missing)"),
        std::string("database error log (" + r.mysql.ConfigFile + " cannot be read)"),
        std::string("httpd.exe (missing)"), std::string("configuration test"),
        std::string("php version"),
        "web server error log " + r.os.Location + "apache/logs/error.log (not a regular file)",
        r.product.VersionFile + " (not a regular file)"}) {
    EXPECT_NE(tail.find(said), std::string::npos) << said << "\n" << report;
  }
  // The parts that could be read are there all the same.
  EXPECT_NE(report.find("web server error log: "), std::string::npos) << report;
  EXPECT_NE(report.find("database error log"), std::string::npos) << report;
  EXPECT_EQ(report.find(kReportAccessPassword), std::string::npos);
}

}  // namespace support_report_test
}  // namespace qx::test
