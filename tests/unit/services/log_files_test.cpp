/*
 * Finds where the web server and PHP write their errors by reading the lines of their
 * configuration. Both functions take the lines and return a path, without needing a file on disk,
 * and an empty result means that there is no log file of its own to open. Each test is a table
 * whose first column names the rule that a failing row breaks.
 */
#include "services/log_files.h"

#include <gtest/gtest.h>

namespace qx {
namespace {

// The second argument stands in for a missing ServerRoot, so "logs/e.log" becomes
// "/inst/apache/logs/e.log". Directive names are matched whole and without regard to case:
// "errorlog /b.log" replaces the earlier path, while ErrorLogFormat does not.
TEST(LogFiles, WebServerErrorLogFromItsConfiguration) {
  struct ApacheLogCase {
    const char* what;
    std::vector<std::string> conf;
    std::string path;
  } cases[] = {
      {"the Windows template: relative to ServerRoot",
       {"ServerRoot \"C:/qx/apache\"", "ErrorLog \"logs/error.log\""},
       "C:/qx/apache/logs/error.log"},
      {"absolute",
       {"ServerRoot \"/qx/apache\"", "ErrorLog /var/qx/error.log"},
       "/var/qx/error.log"},
      {"no ErrorLog: the server's default",
       {"ServerRoot \"/qx/apache\""},
       "/qx/apache/logs/error.log"},
      {"no ServerRoot: the apache folder", {"ErrorLog logs/e.log"}, "/inst/apache/logs/e.log"},
      {"a virtual host's own log is not the error log",
       {"ErrorLog /a.log", "<VirtualHost *:80>", "  ErrorLog /vhost.log", "</VirtualHost>"},
       "/a.log"},
      {"the last one counts; comments and ErrorLogFormat are not it",
       {"ErrorLog /a.log", "# ErrorLog /commented.log", "ErrorLogFormat \"[%t] %M\"",
        "errorlog /b.log"},
       "/b.log"},
      {"piped: no file", {"ErrorLog \"|bin/rotatelogs.exe logs/e.%Y.log 86400\""}, ""},
      {"syslog: no file", {"ErrorLog syslog:local7"}, ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ApacheErrorLogPath(c.conf, "/inst/apache"), c.path) << c.what;
}

// A semicolon starts a comment both at the beginning of a line and after an unquoted value, so
// "/var/php.log ; where" yields only the path.
TEST(LogFiles, PhpErrorLogFromPhpIni) {
  struct PhpLogCase {
    const char* what;
    std::vector<std::string> ini;
    std::string path;
  } cases[] = {
      {"quoted",
       {"[PHP]", "log_errors = On", "error_log = \"C:/qx/php/logs/php_error.log\""},
       "C:/qx/php/logs/php_error.log"},
      {"unquoted with a comment", {"error_log=/var/php.log ; where"}, "/var/php.log"},
      {"the last one counts, a commented one does not",
       {"error_log = /a.log", ";error_log = /c.log", "error_log = /b.log"},
       "/b.log"},
      {"none: the web server's log", {"log_errors = On"}, ""},
      {"syslog: no file", {"error_log = syslog"}, ""},
      {"a longer key is another setting", {"error_log_mode = 0644"}, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(PhpErrorLogPath(c.ini), c.path) << c.what;
}

}  // namespace
}  // namespace qx
