/*
 * Runs the start-up layout step against a staged install folder and compares the paths, names,
 * versions and states it fills into the runtime's records. Start writes the optional config.ini
 * and settings file, loads them, then resolves the layout; the load must come first, since the
 * layout takes its values from what was loaded. The fake platform supplies the version and service
 * replies and records the command order, while the fake UI collects the panel lines. Further tests
 * cover the side-effect-free ResolveLayout and the reading of VERSION files.
 */
#include <gtest/gtest.h>

#include "config/layout.h"
#include "config/user_settings.h"
#include "flows/startup.h"
#include "support/config_fixture.h"

namespace qx::test {
namespace {

// True when `wanted` appear in `lines` in this order (other lines may stand between).
bool InOrder(const std::vector<std::string>& lines, const std::vector<std::string>& wanted) {
  // One pass with a cursor: `next` moves on only when the line it waits for turns up. Lines found
  // in the wrong order leave it short of the end, and an empty `wanted` is true at once.
  size_t next = 0;
  for (const auto& l : lines)
    if (next < wanted.size() && l == wanted[next]) ++next;
  return next == wanted.size();
}

// Returns lines.size() when the line is absent, which is larger than any real index. The order
// checks rely on this, because a command that never ran then compares as the last one.
size_t IndexOf(const std::vector<std::string>& lines, const std::string& line) {
  for (size_t i = 0; i < lines.size(); ++i)
    if (lines[i] == line) return i;
  return lines.size();
}

class LayoutTest : public ConfigTest {
 protected:
  // Stages the templates and the three version replies before any test body runs. A test that
  // wants other replies or files adds them before it calls Start.
  void SetUp() override {
    dir.StageTemplates();
    // The second line is there to be dropped: the version field is later expected to hold "PHP
    // 8.2.1 (cli)" alone.
    platform.ScriptOut(L() + "php" + S + "php.exe --version", "PHP 8.2.1 (cli)\r\nCopyright\r\n");
    platform.ScriptOut(L() + "apache" + S + "bin" + S + "httpd.exe -v",
                       "Server version: Apache/2.4\n");
    platform.ScriptOut(L() + "mysql" + S + "bin" + S + "mysqld.exe --version", "mysqld  Ver 5.7\n");
  }
  std::string L() const { return dir.Location(); }
  std::string R() const { return dir.Runner(); }
  // An empty argument means the file is not created at all, which is how the tests get a first
  // start. It does not stand for an empty file.
  void Start(const std::string& ini, const std::string& settings = "") {
    if (!ini.empty()) dir.Put("runner/config.ini", ini);
    if (!settings.empty()) dir.Put("runner/config.user.json", settings);
    LoadConfig(rt);
    InitRuntimeLayout(rt);
  }
  const std::string S = Sep();
};

TEST_F(LayoutTest, WithoutConfigIniTheStockSingleProductLayoutIsBuilt) {
  // The two blanks before the line break belong to the version and must survive into the record
  // and the panel line; the second line must not.
  dir.Put("quorix/VERSION", "3.1.4  \r\nsecond\r\n");
  Start("");
  const std::string Q = L() + "quorix" + S;
  // The pairs hold copies of the record fields, so the table has to be built after Start. The last
  // entry joins one field from each of the three per-product records, so a single comparison with
  // "" shows that all three stayed empty in a single-product layout.
  const std::pair<std::string, std::string> fields[] = {
      {rt.records().php.Exe, L() + "php" + S + "php.exe"},
      {rt.records().php.ConfigFile, L() + "php" + S + "php.ini"},
      {rt.records().php.ConfigTemplate, R() + "res" + S + "php" + S + "php.ini"},
      {rt.records().php.LogDir, L() + "php" + S + "logs" + S},
      {rt.records().apache.Exe, L() + "apache" + S + "bin" + S + "httpd.exe"},
      {rt.records().apache.HtpasswdExe, L() + "apache" + S + "bin" + S + "htpasswd.exe"},
      {rt.records().apache.AuthFile, L() + "apache" + S + "auth" + S + ".htaccess"},
      {rt.records().apache.ConfigFile, L() + "apache" + S + "conf" + S + "httpd.conf"},
      {rt.records().apache.ConfigTemplate,
       R() + "res" + S + "apache" + S + "conf" + S + "httpd.conf"},
      {rt.records().apache.AccessFileDir, R() + "res" + S + "qxaccess" + S},
      {rt.records().apache.AdminerDir, L() + "adminer" + S},
      {rt.records().apache.HtdocsDir, L() + "htdocs" + S},
      {rt.records().apache.LogDir, L() + "apache" + S + "logs" + S},
      {rt.records().apache.ServiceName, "apacheqx"},
      {rt.records().mysql.ServerExe, L() + "mysql" + S + "bin" + S + "mysqld.exe"},
      {rt.records().mysql.ClientExe, L() + "mysql" + S + "bin" + S + "mysql.exe"},
      {rt.records().mysql.ConfigFile, L() + "mysql" + S + "my.ini"},
      {rt.records().mysql.ConfigTemplate, R() + "res" + S + "mysql" + S + "my.ini"},
      {rt.records().mysql.BaseDir, L() + "mysql" + S},
      {rt.records().mysql.ServiceName, "mysqlqx"},
      {rt.records().product.Id, "quorix"},
      {rt.records().product.Title, ""},
      {rt.records().product.VersionFile, Q + "VERSION"},
      {rt.records().product.Version, "3.1.4  "},
      {rt.records().product.ProductDir, Q},
      {rt.records().product.BinDir, Q + "bin" + S},
      {rt.records().product.LogDir, Q + "tmp" + S + "log" + S},
      {rt.records().product.MyConfigFile, Q + "config" + S + "my.php"},
      {rt.records().product.ProDir, ""},
      {rt.records().product.ProMyConfigFile, ""},
      {rt.records().product.ProLogDir, ""},
      {rt.records().product.InitBatFile, ""},
      {rt.records().product.BackFile, ""},
      {rt.records().php.Version, "PHP 8.2.1 (cli)"},
      {rt.records().apache.Version, "Server version: Apache/2.4"},
      {rt.records().mysql.Version, "mysqld  Ver 5.7"},
      {rt.records().quorixProduct.Id + rt.records().pomerelProduct.MyConfigFile +
           rt.records().tavolineProduct.Title,
       ""},
  };
  for (size_t i = 0; i < std::size(fields); ++i)
    EXPECT_EQ(fields[i].first, fields[i].second) << "field #" << i;
  EXPECT_EQ(rt.records().apache.Port, 80);
  EXPECT_EQ(rt.records().mysql.Port, 3306);
  // No reply is scripted for the service queries here, and a state that cannot be told reads
  // "unknown" and not as an empty string.
  EXPECT_EQ(rt.records().apache.Status, "unknown");
  EXPECT_EQ(rt.records().mysql.Status, "unknown");

  const auto lines = ui.PanelLines();
  EXPECT_TRUE(InOrder(lines, {"php版本：PHP 8.2.1 (cli)", "apache版本：Server version: Apache/2.4",
                              "mysql版本：mysqld  Ver 5.7", "版本：3.1.4  "}));
  // Guards the two index expressions below: with fewer than two lines, size() - 2 would wrap
  // around and read out of bounds.
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[lines.size() - 2], "");
  EXPECT_EQ(lines.back(), "当前目录：" + L());

  // Both services are asked first, web server then database, before the versions.
  const auto cmds = platform.CommandLines();
  // The five positions are compared in a chain: web server query, database query, then the PHP,
  // Apache and MySQL versions. A missing command yields cmds.size().
  const size_t apacheQuery = IndexOf(cmds, "sc query apacheqx");
  const size_t mysqlQuery = IndexOf(cmds, "sc query mysqlqx");
  const size_t phpVersion = IndexOf(cmds, rt.records().php.Exe + " --version");
  EXPECT_LT(apacheQuery, mysqlQuery);
  EXPECT_LT(mysqlQuery, phpVersion);
  EXPECT_LT(phpVersion, IndexOf(cmds, rt.records().apache.Exe + " -v"));
  EXPECT_LT(IndexOf(cmds, rt.records().apache.Exe + " -v"),
            IndexOf(cmds, rt.records().mysql.ServerExe + " --version"));
  // Closes the chain. If the last index is below cmds.size(), the smaller ones before it are too,
  // so this one line proves that all five commands really ran.
  EXPECT_LT(IndexOf(cmds, rt.records().mysql.ServerExe + " --version"), cmds.size());
}

TEST_F(LayoutTest, ConfigIniValuesSelectTemplatesProductAndProfessionalEdition) {
  dir.Put("runner/res/php/php8.ini", "");
  dir.Put("runner/res/apache/my.conf", "");
  dir.Put("runner/res/mysql/my57.ini", "");
  dir.StageTemplates("runner/res/acc/");
  // The ini text uses backslashes throughout, and the expected paths use the platform's separator,
  // so the layout has to convert them. Template values are taken relative to the runner folder,
  // while myconfig, initbat and backfile are relative to the product folder: bin\init.bat becomes
  // shop/bin/init.bat under the install location where the separator is a slash.
  Start(
      "[php]\nconfigfile=res\\php\\php8.ini\n"
      "[apache]\nconfigfile = res\\apache\\my.conf\nAccessFileDir=res\\acc\\\n"
      "[mysql]\nconfigfile=res\\mysql\\my57.ini\n"
      "[product]\nid=shop\ntitle=Shop\nproversion=shoppro\nmyconfig=cfg\\db.php\n"
      "initbat=bin\\init.bat\nbackfile=bin\\backup.php\n");
  // The proversion value names a folder beside the product's own, directly under the install
  // location.
  const std::string P = L() + "shoppro" + S;
  EXPECT_EQ(rt.records().php.ConfigTemplate, R() + "res" + S + "php" + S + "php8.ini");
  EXPECT_EQ(rt.records().apache.ConfigTemplate, R() + "res" + S + "apache" + S + "my.conf");
  EXPECT_EQ(rt.records().apache.AccessFileDir, R() + "res" + S + "acc" + S);
  EXPECT_EQ(rt.records().mysql.ConfigTemplate, R() + "res" + S + "mysql" + S + "my57.ini");
  EXPECT_EQ(rt.records().product.Id, "shop");
  EXPECT_EQ(rt.records().product.Title, "Shop");
  EXPECT_EQ(rt.records().product.ProVersion, "shoppro");
  EXPECT_EQ(rt.records().product.MyConfigFile, L() + "shop" + S + "cfg" + S + "db.php");
  EXPECT_EQ(rt.records().product.ProDir, P);
  // The one myconfig value serves both editions: the same cfg\db.php is joined to the product
  // folder and to the professional one.
  EXPECT_EQ(rt.records().product.ProMyConfigFile, P + "cfg" + S + "db.php");
  EXPECT_EQ(rt.records().product.ProLogDir, P + "tmp" + S + "log" + S);
  EXPECT_EQ(rt.records().product.InitBatFile, L() + "shop" + S + "bin" + S + "init.bat");
  EXPECT_EQ(rt.records().product.BackFile, L() + "shop" + S + "bin" + S + "backup.php");
  EXPECT_TRUE(InOrder(ui.PanelLines(), {"Shop版本："})) << "missing VERSION reads as empty";
}

TEST_F(LayoutTest, AllInOneLayoutFillsThreeProducts) {
  dir.Put("quorix/VERSION", "1.0");
  dir.Put("pomerel/VERSION", "2.0");
  dir.Put("tavoline/VERSION", "3.0");
  // The id "all" switches to the suite layout. The proversion line is given on purpose, to show
  // that it has no effect in this mode.
  Start(
      "[product]\nid=all\ntitle=Suite\nquorixTitle=Q\npomerelTitle=P\ntavolineTitle=T\n"
      "initbat=init.bat\nbackfile=back.php\nproversion=ignored\n");
  EXPECT_EQ(rt.records().product.Id, "all");
  EXPECT_EQ(rt.records().product.Title, "Suite");
  // With no single product folder to join it to, the shared path stays relative, and the full
  // paths live in the three product records.
  EXPECT_EQ(rt.records().product.MyConfigFile, "config" + S + "my.php");
  // Joins six fields so that one comparison with "" covers them all; a value in any of them would
  // make the result non-empty.
  EXPECT_EQ(rt.records().product.VersionFile + rt.records().product.Version +
                rt.records().product.ProductDir + rt.records().product.ProVersion +
                rt.records().product.ProDir + rt.records().product.LogDir,
            "");
  // The batch and backup files are joined to a folder named after the id, as for a single product,
  // so here that folder is "all".
  EXPECT_EQ(rt.records().product.InitBatFile, L() + "all" + S + "init.bat");
  EXPECT_EQ(rt.records().product.BackFile, L() + "all" + S + "back.php");
  // This product keeps its config one level deeper, under "system", unlike the other two.
  EXPECT_EQ(rt.records().pomerelProduct.MyConfigFile,
            L() + "pomerel" + S + "system" + S + "config" + S + "my.php");
  EXPECT_EQ(rt.records().quorixProduct.MyConfigFile, L() + "quorix" + S + "config" + S + "my.php");
  EXPECT_EQ(rt.records().tavolineProduct.MyConfigFile,
            L() + "tavoline" + S + "config" + S + "my.php");
  EXPECT_EQ(rt.records().tavolineProduct.BinDir, L() + "tavoline" + S + "bin" + S);
  EXPECT_EQ(rt.records().quorixProduct.LogDir, L() + "quorix" + S + "tmp" + S + "log" + S);
  EXPECT_EQ(rt.records().pomerelProduct.ProductDir, L() + "pomerel" + S);
  EXPECT_EQ(rt.records().pomerelProduct.Title, "P");
  EXPECT_EQ(rt.records().quorixProduct.InitBatFile, "");
  // The panel order is fixed and differs from the order of the titles in the ini: the tavoline
  // line comes before the pomerel one.
  EXPECT_TRUE(InOrder(ui.PanelLines(), {"Q版本：1.0", "T版本：3.0", "P版本：2.0"}));
  // With no stored account, the product id becomes the account name, in this layout as well.
  EXPECT_EQ(rt.records().userConfig.ApacheAuthAccount, "all");
}

TEST_F(LayoutTest, AllInAnotherCaseIsASingleProduct) {
  // The id is compared by case, so "All" is just a product whose folder has that name, and the
  // three product records stay empty.
  Start("[product]\nid=All\n");
  EXPECT_EQ(rt.records().product.MyConfigFile, L() + "All" + S + "config" + S + "my.php");
  EXPECT_EQ(rt.records().quorixProduct.Id, "");
}

TEST_F(LayoutTest, FirstStartCreatesAccountAndPasswordAndSavesThem) {
  Start("");
  EXPECT_EQ(rt.records().userConfig.ApacheAuthAccount, "quorix");
  EXPECT_EQ(rt.records().userConfig.ApacheAuthPassword.size(), 11u);
  ASSERT_TRUE(dir.Has("runner/config.user.json"));
  // The password is searched for as plain text in the JSON, so this also needs it to contain no
  // character that JSON would escape, such as a quote or a backslash.
  EXPECT_NE(dir.Get("runner/config.user.json").find(rt.records().userConfig.ApacheAuthPassword),
            std::string::npos);
}

TEST_F(LayoutTest, StoredAccountAndPasswordAreKeptAndNothingIsSaved) {
  // The text has no LastRunTime member, which a save would add. Comparing the file byte for byte
  // at the end therefore shows that no save took place.
  const std::string settings =
      R"({"apache":{"port":8080},"mysql":{"port":3307},"ApacheAuthAccount":"me","ApacheAuthPassword":"secret"})";
  Start("", settings);
  EXPECT_EQ(rt.records().userConfig.ApacheAuthAccount, "me");
  EXPECT_EQ(rt.records().userConfig.ApacheAuthPassword, "secret");
  EXPECT_EQ(rt.records().apache.Port, 8080);
  EXPECT_EQ(rt.records().mysql.Port, 3307);
  EXPECT_EQ(dir.Get("runner/config.user.json"), settings);
}

TEST_F(LayoutTest, ServiceStatesAreQueriedIntoTheirRecords) {
  // The state word is taken from the STATE line and lowercased. A reply that reports FAILED, as in
  // the next line, gives "failed" instead of "unknown".
  platform.ScriptOut("sc query apacheqx", "        STATE              : 4  RUNNING\r\n");
  platform.ScriptOut("sc query mysqlqx", "[SC] OpenService FAILED 1060:\r\n");
  Start("");
  EXPECT_EQ(rt.records().apache.Status, "running");
  EXPECT_EQ(rt.records().mysql.Status, "failed");
}

TEST_F(LayoutTest, ResolveLayoutFillsTheSameRecordsWithoutSideEffects) {
  const std::string ini = "[product]\nid=all\nquorixTitle=Q\ninitbat=i.bat\n";
  dir.Put("runner/config.ini", ini);
  dir.Put("runner/config.user.json", R"({"apache":{"port":8081}})");
  LoadConfig(rt);
  // LoadConfig runs the architecture probe, so the record is emptied here; otherwise the check
  // that ResolveLayout runs no command would see that one.
  platform.commands.clear();
  ResolveLayout(rt);
  EXPECT_TRUE(platform.commands.empty());
  EXPECT_TRUE(ui.panel.empty());
  EXPECT_TRUE(ui.messages.empty());
  // Empty, not "unknown": the status is filled only by the service query, which ResolveLayout
  // leaves out.
  EXPECT_EQ(rt.records().apache.Status, "");
  EXPECT_EQ(rt.records().apache.Port, 8081);
  EXPECT_EQ(rt.records().userConfig.ApacheAuthPassword, "");
  EXPECT_EQ(dir.Get("runner/config.user.json"), R"({"apache":{"port":8081}})");

  // The same paths, names, ids and titles as the full start-up.
  FakePlatform p2;
  // Uses the same install folder with a second runtime. It has to come after the checks above,
  // because a full start-up finds no stored password, creates one and saves it into the settings
  // file they compare.
  p2.programPath = dir.Program();
  FakeUi u2;
  Runtime full(p2, u2);
  LoadConfig(full);
  InitRuntimeLayout(full);
  EXPECT_EQ(rt.records().php.ConfigTemplate, full.records().php.ConfigTemplate);
  EXPECT_EQ(rt.records().apache.AuthFile, full.records().apache.AuthFile);
  EXPECT_EQ(rt.records().apache.AccessFileDir, full.records().apache.AccessFileDir);
  EXPECT_EQ(rt.records().apache.ServiceName, full.records().apache.ServiceName);
  EXPECT_EQ(rt.records().mysql.ServiceName, full.records().mysql.ServiceName);
  EXPECT_EQ(rt.records().mysql.BaseDir, full.records().mysql.BaseDir);
  EXPECT_EQ(rt.records().product.InitBatFile, full.records().product.InitBatFile);
  EXPECT_EQ(rt.records().product.MyConfigFile, full.records().product.MyConfigFile);
  EXPECT_EQ(rt.records().quorixProduct.Title, full.records().quorixProduct.Title);
  EXPECT_EQ(rt.records().pomerelProduct.MyConfigFile, full.records().pomerelProduct.MyConfigFile);
  EXPECT_EQ(rt.records().tavolineProduct.LogDir, full.records().tavolineProduct.LogDir);
}

TEST_F(LayoutTest, ReadVersionFileReturnsTheFirstLineUnchanged) {
  struct Case {
    std::string bytes;
    std::string version;
  };
  // The line ends at CR, LF or CRLF, and nothing else is trimmed: blanks, a BOM and a NUL byte all
  // come back. The BOM literal is split because "\xBF1" would be read as one longer hex escape,
  // and the NUL case passes its length since a plain C string would stop at "v".
  const Case cases[] = {
      {" 2.0.7 \r\nnext", " 2.0.7 "},
      {"1.2\rnext", "1.2"},
      {"\xEF\xBB\xBF"
       "1.0\n",
       "\xEF\xBB\xBF"
       "1.0"},
      {"", ""},
      {"\r\n2.0", ""},
      {std::string("v\x00x", 3), std::string("v\x00x", 3)},
  };
  for (const auto& c : cases) {
    dir.Put("p/VERSION", c.bytes);
    EXPECT_EQ(ReadVersionFile(rt, dir.Location() + "p" + S + "VERSION"), c.version);
  }
  EXPECT_EQ(ReadVersionFile(rt, dir.Location() + "missing" + S + "VERSION"), "");
  // A VERSION that exists but cannot be read (here a folder) reads as empty too.
  dir.Put("folder/VERSION/inside", "x");
  EXPECT_EQ(ReadVersionFile(rt, dir.Location() + "folder" + S + "VERSION"), "");
  // An empty path argument falls back to the product record's VersionFile.
  rt.records().product.VersionFile = dir.Location() + "p" + S + "VERSION";
  dir.Put("p/VERSION", "from product\n");
  EXPECT_EQ(ReadVersionFile(rt, ""), "from product");
}

}  // namespace
}  // namespace qx::test
