#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "fakes/fake_platform.h"
#include "fakes/fake_ui.h"
#include "platform/files.h"
#include "site/php_port_line.h"
#include "site/port_settings.h"
#include "support/temp_dir.h"

namespace qx::test {
namespace {

class PortSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = tmp.path() + "/";
    file = dir + "my.php";
    rt.records().apache.ServiceName = "apacheqx";
    rt.records().mysql.ServiceName = "mysqlqx";
    rt.records().apache.Port = 8080;
    rt.records().mysql.Port = 3307;
    rt.records().os.Location = dir;
  }
  void Write(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
  }

  TempDir tmp{"qxport_"};
  std::string dir, file;
  FakePlatform platform;
  FakeUi ui;
  Runtime rt{platform, ui};
};

const std::string kLine3307 = "$config->db->port        = '3307';";

TEST_F(PortSettingsTest, UpdateConfigPortRewritesTheFirstLiveAssignment) {
  struct Case {
    std::string what, before, after;
    bool result;
  } cases[] = {
      {"indented, comment after the value", "<?php\n    $config->db->port = '3306'; // db\n",
       "<?php\r\n" + kLine3307 + "\r\n", true},
      {"only the first of two", "$config->db->port='1';\n$config->db->port='2';\n",
       kLine3307 + "\r\n$config->db->port='2';\r\n", true},
      {"commented out with //", "// $config->db->port = '1';\n$config->db->port = '3306';\n",
       "// $config->db->port = '1';\r\n" + kLine3307 + "\r\n", true},
      {"commented out with #", "  # $config->db->port = '1';\n$config->db->port = '3306';\n",
       "  # $config->db->port = '1';\r\n" + kLine3307 + "\r\n", true},
      {"inside a block comment",
       "/* $config->db->port = '1';\n * $config->db->port = '1';\n*/\n$config->db->port=1;",
       "/* $config->db->port = '1';\r\n * $config->db->port = '1';\r\n*/\r\n" + kLine3307 + "\r\n",
       true},
      {"only a commented-out line", "// $config->db->port = '1';\n",
       "// $config->db->port = '1';\r\n", false},
      {"no port line: only the line ends change", "<?php\n$config->db->host = 'x';",
       "<?php\r\n$config->db->host = 'x';\r\n", false},
      {"name is case-sensitive", "$CONFIG->db->port = 1;\n", "$CONFIG->db->port = 1;\r\n", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Write(file, c.before);
    EXPECT_EQ(UpdateConfigPort(rt, "mysqlqx", file), c.result);
    EXPECT_EQ(ReadFileBytes(file), c.after);
  }
}

TEST_F(PortSettingsTest, UpdateConfigPortLeavesFilesItCannotOrMustNotChange) {
  rt.DebugMode = 1;
  EXPECT_FALSE(UpdateConfigPort(rt, "mysqlqx", dir + "missing.php"));
  EXPECT_NE(platform.console.find("\r\n   Can not open file."), std::string::npos);
  EXPECT_FALSE(FileExists(dir + "missing.php"));

  Write(file, "");
  EXPECT_FALSE(UpdateConfigPort(rt, "mysqlqx", file));
  EXPECT_EQ(std::filesystem::file_size(file), 0u);

  // No port to write (another service's name, an out-of-range port): the
  // working assignment must survive.
  const std::string live = "$config->db->port = '3306';\n";
  Write(file, live);
  EXPECT_FALSE(UpdateConfigPort(rt, "otherqx", file));
  rt.records().mysql.Port = 0;
  EXPECT_FALSE(UpdateConfigPort(rt, "mysqlqx", file));
  EXPECT_EQ(ReadFileBytes(file), live);

  rt.records().apache.Port = 81;
  EXPECT_TRUE(UpdateConfigPort(rt, "apacheqx", file));
  EXPECT_EQ(ReadFileBytes(file), "$config->db->port        = '81';\r\n");
}

TEST_F(PortSettingsTest, SetConfigPortTouchesOnlyTheFilesCarryingThatPort) {
  rt.records().apache.ConfigTemplate = dir + "httpd.tpl";
  rt.records().php.ConfigTemplate = dir + "php.tpl";
  rt.records().mysql.ConfigTemplate = dir + "my.tpl";
  rt.records().apache.ConfigFile = dir + "httpd.conf";
  rt.records().php.ConfigFile = dir + "php.ini";
  rt.records().mysql.ConfigFile = dir + "my.ini";
  rt.records().product.Id = "quorix";
  rt.records().product.MyConfigFile = dir + "my.php";
  rt.records().product.ProMyConfigFile = dir + "pro.php";
  Write(rt.records().apache.ConfigTemplate, "Listen %APACHE_PORT%");
  Write(rt.records().php.ConfigTemplate, "p=%MYSQL_PORT%");
  Write(rt.records().mysql.ConfigTemplate, "port=%MYSQL_PORT%");
  Write(rt.records().product.MyConfigFile, "$config->db->port=1;");
  Write(rt.records().product.ProMyConfigFile, "$config->db->port=1;");

  SetConfigPort(rt, "apacheqx");
  EXPECT_EQ(ReadFileBytes(rt.records().apache.ConfigFile), "Listen 8080\r\n");
  EXPECT_FALSE(FileExists(rt.records().php.ConfigFile));
  EXPECT_FALSE(FileExists(rt.records().mysql.ConfigFile));

  SetConfigPort(rt, "mysqlqx");
  EXPECT_EQ(ReadFileBytes(rt.records().php.ConfigFile), "p=3307\r\n");
  EXPECT_EQ(ReadFileBytes(rt.records().mysql.ConfigFile), "port=3307\r\n");
  EXPECT_EQ(ReadFileBytes(rt.records().product.MyConfigFile), kLine3307 + "\r\n");
  // The professional edition's file only when that edition is there.
  EXPECT_EQ(ReadFileBytes(rt.records().product.ProMyConfigFile), "$config->db->port=1;");
  rt.records().product.ProVersion = "2.0";
  SetConfigPort(rt, "mysqlqx");
  EXPECT_EQ(ReadFileBytes(rt.records().product.ProMyConfigFile), kLine3307 + "\r\n");
}

}  // namespace
}  // namespace qx::test
