/*
 * Exercises text replacement and the generation of config files from templates, on real files in a
 * temporary folder with a fake platform and UI. A test writes a template, sets values in the
 * runtime's records, runs the generator and compares the destination byte for byte, so line ends
 * count as much as the text. The later tests cover failures, which must leave an existing
 * destination as it was, and the skipped rewrite when nothing changed. The last one runs the whole
 * server configuration over several templates and product files.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "fakes/fake_platform.h"
#include "fakes/fake_ui.h"
#include "platform/files.h"
#include "site/templates.h"
#include "support/temp_dir.h"

namespace qx::test {
namespace {

TEST(TemplatesTextTest, ReplaceAllAndSlashPath) {
  struct Case {
    std::string text, oldText, newText, expected;
  } cases[] = {
      {"port=%MYSQL_PORT%,%MYSQL_PORT%", "%MYSQL_PORT%", "3306", "port=3306,3306"},
      {"a%x%", "%X%", "1", "a%x%"},   // case-sensitive
      {"aXbX", "X", "XX", "aXXbXX"},  // inserted text is not searched again
      {"aaa", "aa", "b", "ba"},       // left to right, no overlap
      {"abc", "", "z", "abc"},        // nothing to look for
      {"", "a", "b", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(ReplaceAll(c.text, c.oldText, c.newText), c.expected);
  EXPECT_EQ(SlashPath("C:\\stack\\runner/res\\php\\php.ini"), "C:/stack/runner/res/php/php.ini");
  EXPECT_EQ(SlashPath("C:\\stack\\"), "C:/stack/");
}

// GoogleTest builds a new fixture for each test, so records and files never carry over between
// tests. Within one test they do: a record changed before one Fix() still holds for the next.
class FixConfigFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = tmp.path() + "/";
    src = dir + "src.conf";
    dest = dir + "dest.conf";
    // Location ends in a separator because templates append to it directly: %APP_LOCATION%htdocs
    // becomes C:/stack/htdocs.
    rt.records().os.Location = "C:\\stack\\";
    rt.records().apache.Port = 8080;
    rt.records().mysql.Port = 3307;
    rt.records().product.Id = "quorix";
    rt.records().apache.AuthFile = "C:\\stack\\apache\\auth\\.htaccess";
  }
  // The temporary stream closes at the end of the statement, so the bytes are on disk before Fix()
  // reads them. Opening it also truncates, so a second call replaces the template.
  void Template(const std::string& bytes) { std::ofstream(src, std::ios::binary) << bytes; }
  std::string Fix() {
    EXPECT_TRUE(FixConfigFile(rt, src, dest));
    return ReadFileBytes(dest);
  }

  TempDir tmp{"qxtpl_"};
  std::string dir, src, dest;
  FakePlatform platform;
  FakeUi ui;
  // Built from platform and ui, so it must stay declared after them: members are initialized in
  // declaration order.
  Runtime rt{platform, ui};
};

TEST_F(FixConfigFileTest, PlaceholdersAndLineEnds) {
  rt.records().userConfig.EnableApacheAuth = false;
  struct Case {
    std::string what, templateBytes, expected;
  } cases[] = {
      {"every placeholder",
       "Root \"%APP_LOCATION%htdocs\"\nListen %APACHE_PORT%\nport=%MYSQL_PORT%\nid=%PRODUCT_ID%\n",
       "Root \"C:/stack/htdocs\"\r\nListen 8080\r\nport=3307\r\nid=quorix\r\n"},
      {"twice on a line", "a=%MYSQL_PORT% b=%MYSQL_PORT%", "a=3307 b=3307\r\n"},
      {"lower case stays", "%mysql_port%\r\n", "%mysql_port%\r\n"},
      {"CR only and no final break", "one\rtwo\rthree", "one\r\ntwo\r\nthree\r\n"},
      {"empty lines kept", "a\n\nb\n", "a\r\n\r\nb\r\n"},
      {"bytes untouched", "\xff\xfe caf\xe9\n", "\xff\xfe caf\xe9\r\n"},
      {"auth off", "    %AUTH_CONFIG%\n", "    Require all granted\r\n"},
  };
  // The cases share one source and one destination, so each run after the first also replaces the
  // previous case's result.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Template(c.templateBytes);
    EXPECT_EQ(Fix(), c.expected);
  }
}

TEST_F(FixConfigFileTest, AuthBlockKeepsOnlyTheFirstLinesIndentation) {
  rt.records().userConfig.EnableApacheAuth = true;
  Template("<Directory>\n    %AUTH_CONFIG%\n</Directory>\n");
  // The four spaces stand in the template before the placeholder, so they precede only the first
  // line of the inserted block; the other three start at column zero.
  EXPECT_EQ(Fix(),
            "<Directory>\r\n"
            "    AuthName \"quorix runner authentication required\"\r\n"
            "AuthType Basic\r\n"
            "AuthUserFile \"C:/stack/apache/auth/.htaccess\"\r\n"
            "Require valid-user\r\n"
            "</Directory>\r\n");
  rt.records().product.Id = "all";
  Template("%PRODUCT_ID% %AUTH_CONFIG%");
  // The first 49 characters end at the closing quote of AuthName, which leaves the line break and
  // the rest of the block out of the comparison.
  EXPECT_EQ(Fix().substr(0, 49), "all AuthName \"all runner authentication required\"");
}

TEST_F(FixConfigFileTest, AnEmptyTemplateGivesAZeroByteFile) {
  Template("");
  // With old contents in place, an empty result shows that the file was emptied, not merely left
  // unwritten.
  std::ofstream(dest) << "old contents";
  EXPECT_EQ(Fix(), "");
}

TEST_F(FixConfigFileTest, AMissingTemplateLeavesTheDestinationAndSkipsTheSavedTrace) {
  // Tracing must be on here, or the missing "saved!" would prove nothing.
  rt.DebugMode = 1;
  std::ofstream(dest) << "old contents";
  EXPECT_THROW(FixConfigFile(rt, dir + "missing.conf", dest), FileError);
  EXPECT_EQ(ReadFileBytes(dest), "old contents");
  EXPECT_EQ(platform.console.find("saved!"), std::string::npos);
}

TEST_F(FixConfigFileTest, AnUnwritableDestinationIsAnError) {
  Template("x\n");
  EXPECT_THROW(FixConfigFile(rt, src, dir + "no/such/folder/dest.conf"), FileError);
}

TEST_F(FixConfigFileTest, BackslashPathsAreReadAndTracedInTheirSlashForms) {
  rt.DebugMode = 1;
  Template("x\n");
  // Where a backslash is an ordinary file name character, these paths name no existing file until
  // they are converted.
  EXPECT_TRUE(FixConfigFile(rt, ReplaceAll(src, "/", "\\"), ReplaceAll(dest, "/", "\\")));
  EXPECT_EQ(ReadFileBytes(dest), "x\r\n");
  EXPECT_NE(platform.console.find("\r\n\r\n> FixConfigFile\r\n    src: " + src +
                                  "\r\n    dest:" + dest + "\r\n    saved! |<"),
            std::string::npos);
}

// Every start regenerates the same files; identical ones are left as they are
// (no rewrite, no flush), while a changed value or a read-only file behaves
// as any write does.
TEST_F(FixConfigFileTest, AnUnchangedResultLeavesTheFileAlone) {
  namespace fs = std::filesystem;
  Template("Listen %APACHE_PORT%\n");
  Fix();
  // An hour back is far beyond any timestamp granularity, so a rewrite can't pass for an untouched
  // file.
  const auto past = fs::file_time_type::clock::now() - std::chrono::hours(1);
  fs::last_write_time(dest, past);
  Fix();
  EXPECT_EQ(fs::last_write_time(dest), past);

  rt.records().apache.Port = 8081;
  EXPECT_EQ(Fix(), "Listen 8081\r\n");
  EXPECT_NE(fs::last_write_time(dest), past);

  fs::permissions(dest, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  // The file already holds "Listen 8081", exactly what this run produces, so a read-only
  // destination is an error even when there is nothing to change.
  EXPECT_THROW(FixConfigFile(rt, src, dest), FileError);
}

TEST_F(FixConfigFileTest, APortOutsideTheTcpRangeIsNeverWritten) {
  Template("Listen %APACHE_PORT%\n");
  std::ofstream(dest) << "Listen 80\r\n";
  // 0 and 65536 lie just outside the valid range of 1 to 65535.
  for (int bad : {0, 65536, -80}) {
    rt.records().apache.Port = bad;
    EXPECT_THROW(FixConfigFile(rt, src, dest), std::runtime_error);
    EXPECT_EQ(ReadFileBytes(dest), "Listen 80\r\n");
  }
  // A template that does not carry that port is not concerned.
  Template("port=%MYSQL_PORT%\n");
  // apache.Port is still -80 from the loop.
  EXPECT_EQ(Fix(), "port=3307\r\n");
}

TEST_F(FixConfigFileTest, ApplyServerConfigRegeneratesTheThreeFilesAndTheProductPortLines) {
  rt.records().os.Location = dir;
  rt.records().mysql.ConfigTemplate = dir + "my.tpl";
  rt.records().php.ConfigTemplate = dir + "php.tpl";
  rt.records().apache.ConfigTemplate = dir + "httpd.tpl";
  rt.records().mysql.ConfigFile = dir + "my.ini";
  rt.records().php.ConfigFile = dir + "php.ini";
  rt.records().apache.ConfigFile = dir + "httpd.conf";
  rt.records().mysql.ServiceName = "mysqlqx";
  rt.records().apache.ServiceName = "apacheqx";
  std::ofstream(rt.records().mysql.ConfigTemplate) << "port=%MYSQL_PORT%\n";
  std::ofstream(rt.records().php.ConfigTemplate) << "ext=%APP_LOCATION%php\n";
  std::ofstream(rt.records().apache.ConfigTemplate) << "Listen %APACHE_PORT%\n";

  // All-in-one layout: three products, one of them without its file.
  rt.records().product.Id = "all";
  rt.records().quorixProduct.MyConfigFile = dir + "quorix.php";
  rt.records().pomerelProduct.MyConfigFile = dir + "missing.php";
  rt.records().tavolineProduct.MyConfigFile = dir + "tavoline.php";
  std::ofstream(rt.records().quorixProduct.MyConfigFile) << "$config->db->port = '1';\n";
  std::ofstream(rt.records().tavolineProduct.MyConfigFile) << "$config->db->port = '1';\n";

  // True is expected although one product's file is missing.
  EXPECT_TRUE(ApplyServerConfig(rt));
  EXPECT_EQ(ReadFileBytes(rt.records().mysql.ConfigFile), "port=3307\r\n");
  EXPECT_EQ(ReadFileBytes(rt.records().php.ConfigFile), "ext=" + dir + "php\r\n");
  EXPECT_EQ(ReadFileBytes(rt.records().apache.ConfigFile), "Listen 8080\r\n");
  // The port written is MySQL's 3307, not Apache's 8080, and the whole line is laid out anew with
  // padding and CRLF.
  for (auto* p : {&rt.records().quorixProduct, &rt.records().tavolineProduct})
    EXPECT_EQ(ReadFileBytes(p->MyConfigFile), "$config->db->port        = '3307';\r\n");
  EXPECT_FALSE(FileExists(rt.records().pomerelProduct.MyConfigFile));
}

}  // namespace
}  // namespace qx::test
