/*
 * Checks how server versions are read: a fake platform replays scripted output, and the tests
 * compare what GetVersion returns, the process request it made and the line it put on the panel. A
 * separate test ties VersionText to the QX_VERSION macro.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "config/version.h"
#include "support/config_fixture.h"

namespace qx::test {
namespace {

class VersionTest : public ConfigTest {
 protected:
  void SetUp() override {
    rt.records().php.Exe = "/s/php/php.exe";
    rt.records().apache.Exe = "/s/apache/bin/httpd.exe";
    rt.records().mysql.ServerExe = "/s/mysql/bin/mysqld.exe";
  }
};

TEST_F(VersionTest, EachServerIsAskedWithItsOwnSwitchAndTheFirstLineIsKept) {
  struct Case {
    const char* which;
    const char* command;
    const char* output;
    const char* version;
  };
  // The cut falls at the line break and trims nothing, so blanks ahead of it stay; empty output
  // gives an empty version.
  const Case cases[] = {
      {"php", "/s/php/php.exe --version", "PHP 8.2.7 (cli)  \r\nZend\r\n", "PHP 8.2.7 (cli)  "},
      {"apache", "/s/apache/bin/httpd.exe -v", "Server version: Apache/2.4.57\nbuilt",
       "Server version: Apache/2.4.57"},
      {"mysql", "/s/mysql/bin/mysqld.exe --version", "", ""},
  };
  for (const auto& c : cases) {
    ui.panel.clear();
    platform.ScriptOut(c.command, c.output);
    EXPECT_EQ(GetVersion(rt, c.which, true), c.version);
    const auto& req = platform.commands.back();
    EXPECT_EQ(req.commandLine, c.command);
    EXPECT_TRUE(req.wait);
    EXPECT_TRUE(req.hideWindow);
    EXPECT_EQ(ui.panel, "\r\n" + std::string(c.which) + "版本：" + c.version);
  }
  // The output scripted for php in the loop still answers here; false only keeps the panel empty.
  ui.panel.clear();
  EXPECT_EQ(GetVersion(rt, "php", false), "PHP 8.2.7 (cli)  ");
  EXPECT_EQ(ui.panel, "");
}

TEST(VersionText, IsTheProjectVersion) {
  const std::string v = VersionText();
  EXPECT_EQ(v, QX_VERSION);
  EXPECT_EQ(std::count(v.begin(), v.end(), '.'), 2) << "major.minor.patch";
}

}  // namespace
}  // namespace qx::test
