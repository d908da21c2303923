/*
 * Exercises the life of the settings file and config.ini: loading them into the records, saving
 * changes back, and releasing the stores. A typical test writes raw bytes, calls LoadConfig,
 * changes a field, calls SaveConfig and parses what is on disk. Loading leaves the settings file
 * as it is; a file that cannot be used is only given a new name at load and is moved there by the
 * next save. The fake platform's clock supplies both the saved time and the stamp in that name.
 * The day-count conversion behind the saved time is tested at the end.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "base/inifile.h"
#include "base/trace.h"
#include "config/date_time_days.h"
#include "config/user_settings.h"
#include "support/config_fixture.h"

namespace qx::test {
namespace {

using Json = nlohmann::ordered_json;

// Gives the member names in file order. This works because ordered_json keeps insertion order; the
// plain json type would sort them and hide a reordering.
std::vector<std::string> Keys(const Json& j) {
  std::vector<std::string> keys;
  for (auto it = j.begin(); it != j.end(); ++it) keys.push_back(it.key());
  return keys;
}

class UserSettingsTest : public ConfigTest {
 protected:
  // Parsing throws on malformed text, so a broken save fails the test here.
  Json Saved() const { return Json::parse(dir.Get("runner/config.user.json")); }
  void PutSettings(const std::string& bytes) const { dir.Put("runner/config.user.json", bytes); }
};

TEST_F(UserSettingsTest, FirstStartUsesDefaultsAndTheFirstSaveWritesEveryMemberInOrder) {
  LoadConfig(rt);
  EXPECT_EQ(rt.records().os.Exe, dir.Program());
  EXPECT_EQ(rt.records().os.Location, dir.Location());
  // The last separator is a forward slash whatever the platform's own separator is.
  EXPECT_EQ(rt.records().os.RunnerLocation, dir.Location() + "runner/");
  EXPECT_EQ(rt.records().os.ConfigFile, dir.Runner() + "config.ini");
  EXPECT_EQ(rt.records().os.UserConfigFile, dir.Runner() + "config.user.json");
  ASSERT_NE(rt.records().configIni, nullptr);
  EXPECT_FALSE(dir.Has("runner/config.user.json")) << "loading creates nothing";

  const UserConfiguration& c = rt.records().userConfig;
  EXPECT_EQ(c.ApachePort, 80);
  EXPECT_EQ(c.MysqlPort, 3306);
  EXPECT_EQ(c.Language, "zh_cn");
  EXPECT_FALSE(c.AutoChangePort);
  EXPECT_TRUE(c.EnableApacheAuth);
  EXPECT_EQ(c.ApacheAuthAccount, "");
  EXPECT_EQ(c.ApacheAuthPassword, "");

  rt.records().userConfig.ApacheAuthAccount = "quorix";
  rt.records().userConfig.ApacheAuthPassword = "pw";
  // With false the store stays loaded, ready for another save; true releases it afterwards.
  ASSERT_TRUE(SaveConfig(rt, false));
  const Json j = Saved();
  EXPECT_EQ(Keys(j), (std::vector<std::string>{"LastRunTime", "language", "apache", "mysql",
                                               "AutoChangePort", "EnableApacheAuth",
                                               "ApacheAuthAccount", "ApacheAuthPassword"}));
  // The time is stored as a number of days with the time of day as its fraction, not as text.
  EXPECT_DOUBLE_EQ(j["LastRunTime"].get<double>(), DateTimeToDays(platform.now));
  EXPECT_EQ(j["language"], "zh_cn");
  EXPECT_EQ(j["apache"]["port"], 80);
  EXPECT_EQ(j["mysql"]["port"], 3306);
  EXPECT_EQ(j["AutoChangePort"], false);
  EXPECT_EQ(j["EnableApacheAuth"], true);
  EXPECT_EQ(j["ApacheAuthAccount"], "quorix");
  EXPECT_EQ(j["ApacheAuthPassword"], "pw");
  // The mode bits are checked only where the separator is a slash, since Windows does not express
  // access rights this way.
  if (Sep() == "/") {
    // It holds the access password: a new file is for its owner only.
    const auto perms = std::filesystem::status(dir.Runner() + "config.user.json").permissions();
    EXPECT_EQ(perms & (std::filesystem::perms::group_all | std::filesystem::perms::others_all),
              std::filesystem::perms::none);
  }
  EXPECT_TRUE(ui.messages.empty());
}

TEST_F(UserSettingsTest, SavesKeepMemberOrderAndUnknownMembers) {
  // Three things are planted here: unknown members at the top level and inside "apache", an order
  // unlike the default one, and no "mysql". Known members must be updated where they stand, and
  // missing ones appended after "custom".
  PutSettings(R"({"zeta":1,"apache":{"extra":"x","port":8080},"custom":{"a":[1,2]}})");
  LoadConfig(rt);
  EXPECT_EQ(rt.records().userConfig.ApachePort, 8080);
  EXPECT_EQ(rt.records().userConfig.MysqlPort, 3306);

  rt.records().userConfig.MysqlPort = 3307;
  ASSERT_TRUE(SaveConfig(rt, false));
  // Moves the clock between the two saves, so the final time check can only pass if the second
  // save wrote it again.
  platform.now.hour = 18;
  ASSERT_TRUE(SaveConfig(rt, false));
  const Json j = Saved();
  EXPECT_EQ(Keys(j),
            (std::vector<std::string>{"zeta", "apache", "custom", "LastRunTime", "language",
                                      "mysql", "AutoChangePort", "EnableApacheAuth",
                                      "ApacheAuthAccount", "ApacheAuthPassword"}));
  EXPECT_EQ(Keys(j["apache"]), (std::vector<std::string>{"extra", "port"}));
  EXPECT_EQ(j["zeta"], 1);
  EXPECT_EQ(j["custom"]["a"][1], 2);
  EXPECT_EQ(j["mysql"]["port"], 3307);
  EXPECT_DOUBLE_EQ(j["LastRunTime"].get<double>(), DateTimeToDays(platform.now))
      << "every save rewrites the time";
}

TEST_F(UserSettingsTest, MembersOfTheWrongTypeOrOutOfRangeTakeTheirDefaults) {
  struct Case {
    const char* json;
    int apachePort;
    std::string language;
    bool autoChange, enableAuth;
  };
  // Ports 1 and 65535 are the accepted ends; 0 and 65536 fall back to 80. The value
  // 18446744073709551615 is 2^64 - 1, which would turn into -1 if narrowed before the range check.
  // Types are not converted either: 1 is not true, and the string "false" leaves EnableApacheAuth
  // at its default of true.
  const Case cases[] = {
      {R"({"apache":{"port":1},"AutoChangePort":true})", 1, "zh_cn", true, true},
      {R"({"apache":{"port":65535},"EnableApacheAuth":false})", 65535, "zh_cn", false, false},
      {R"({"apache":{"port":0}})", 80, "zh_cn", false, true},
      {R"({"apache":{"port":65536}})", 80, "zh_cn", false, true},
      {R"({"apache":{"port":-8080}})", 80, "zh_cn", false, true},
      {R"({"apache":{"port":18446744073709551615}})", 80, "zh_cn", false, true},
      {R"({"apache":{"port":8080.5}})", 80, "zh_cn", false, true},
      {R"({"apache":{"port":"8080"}})", 80, "zh_cn", false, true},
      {R"({"apache":8080})", 80, "zh_cn", false, true},
      {R"({"language":3,"AutoChangePort":1,"EnableApacheAuth":"false"})", 80, "zh_cn", false, true},
      {R"({"language":"en","ApacheAuthAccount":null})", 80, "en", false, true},
  };
  for (const auto& c : cases) {
    PutSettings(c.json);
    // The same runtime is loaded again for each case, so a load must also reset what the previous
    // one set: the first case turns AutoChangePort on and the second expects it off.
    LoadConfig(rt);
    EXPECT_EQ(rt.records().userConfig.ApachePort, c.apachePort) << c.json;
    EXPECT_EQ(rt.records().userConfig.Language, c.language) << c.json;
    EXPECT_EQ(rt.records().userConfig.AutoChangePort, c.autoChange) << c.json;
    EXPECT_EQ(rt.records().userConfig.EnableApacheAuth, c.enableAuth) << c.json;
    EXPECT_EQ(rt.records().userConfig.ApacheAuthAccount, "") << c.json;
    // One bad member costs only its own value; the file as a whole still counts as usable and is
    // not set aside.
    EXPECT_TRUE(rt.records().userConfigAside.empty()) << c.json;
  }
  // A non-object "apache" is replaced by one that holds the port, in its place.
  PutSettings(R"({"apache":"x","other":1})");
  LoadConfig(rt);
  ASSERT_TRUE(SaveConfig(rt, true));
  const Json j = Saved();
  EXPECT_EQ(Keys(j).front(), "apache");
  EXPECT_EQ(j["apache"]["port"], 80);
  EXPECT_EQ(j["other"], 1);
}

// The dump settings: read with defaults for what is missing or unusable,
// written back in place with the object's other members kept, and not added
// to a file that never had them while they stay at their defaults.
TEST_F(UserSettingsTest, DumpSettingsReadWithDefaultsAndKeptInPlace) {
  const struct {
    const char* json;
    bool daily;
    std::string folder;
    int keep;
    int64_t maxMB;
  } cases[] = {
      {R"({})", true, "", 7, 2048},
      {R"({"dump":{"daily":false,"folder":"D:\\dumps","keep":3,"maxTotalMB":100}})", false,
       "D:\\dumps", 3, 100},
      {R"({"dump":{"daily":"no","folder":7,"keep":0,"maxTotalMB":-1}})", true, "", 7, 2048},
      {R"({"dump":{"keep":2.5,"maxTotalMB":18446744073709551615}})", true, "", 7, 2048},
      {R"({"dump":true})", true, "", 7, 2048},
  };
  // The second case sets every dump field away from its default, so the cases after it also show
  // that a load restores the defaults.
  for (const auto& c : cases) {
    PutSettings(c.json);
    LoadConfig(rt);
    const UserConfiguration& u = rt.records().userConfig;
    EXPECT_EQ(u.DailyDump, c.daily) << c.json;
    EXPECT_EQ(u.DumpFolder, c.folder) << c.json;
    EXPECT_EQ(u.DumpKeep, c.keep) << c.json;
    EXPECT_EQ(u.DumpMaxTotalMB, c.maxMB) << c.json;
  }

  PutSettings(R"({"language":"en"})");
  LoadConfig(rt);
  ASSERT_TRUE(SaveConfig(rt, false));
  EXPECT_FALSE(Saved().contains("dump"));
  // Any value other than the default of 7 is enough for the object to be written to a file that
  // lacked it.
  rt.records().userConfig.DumpKeep = 3;
  ASSERT_TRUE(SaveConfig(rt, true));
  EXPECT_EQ(Saved()["dump"]["keep"], 3);

  PutSettings(R"({"dump":{"mine":1,"keep":4},"language":"en"})");
  LoadConfig(rt);
  ASSERT_TRUE(SaveConfig(rt, true));
  const Json j = Saved();
  EXPECT_EQ(Keys(j).front(), "dump");
  EXPECT_EQ(j["dump"]["mine"], 1);
  EXPECT_EQ(j["dump"]["keep"], 4);
  // Once the file has a "dump" object, its missing members are filled in too, even those at their
  // defaults.
  EXPECT_EQ(j["dump"]["daily"], true);
}

TEST_F(UserSettingsTest, UnusableFileIsKeptAsideNeverOverwrittenAndTheDefaultsApply) {
  std::string nonUtf8 = "{\"language\":\"\xff\xfe\"}";
  std::string binary("\x00\x01\x02{\x89PNG", 9);
  // "[1,2]" and "\"text\"" are valid JSON, but the root has to be an object. The others are cut
  // short, empty, binary, not UTF-8, or two megabytes of plain "x".
  const std::string cases[] = {"{\"apache\":",           "[1,2]", "\"text\"", "", binary, nonUtf8,
                               std::string(2 << 20, 'x')};
  for (const auto& bytes : cases) {
    // Each case gets its own folder and runtime. In a shared folder the files set aside earlier
    // would push the expected suffix beyond -2.
    InstallFolder d;
    FakePlatform p;
    p.programPath = d.Program();
    FakeUi u;
    Runtime r(p, u);
    d.Put("runner/config.user.json", bytes);
    // A file already bearing the name we would pick is not touched either.
    d.Put("runner/config.user.json.broken-20261215-120000", "older");

    LoadConfig(r);
    EXPECT_EQ(r.records().userConfig.ApachePort, 80);
    EXPECT_EQ(r.records().userConfig.Language, "zh_cn");
    EXPECT_EQ(d.Get("runner/config.user.json"), bytes) << "loading changes nothing";
    // The name is chosen at load from the clock, and -2 is added because the plain name is already
    // taken. The file itself stays in place until the first save.
    const std::string aside = r.records().userConfigAside;
    EXPECT_EQ(aside, d.Runner() + "config.user.json.broken-20261215-120000-2");

    PrintUserConfigNotice(r);
    EXPECT_NE(u.panel.find(aside), std::string::npos);
    EXPECT_NE(u.panel.find("已改用默认设置"), std::string::npos);

    // This save has to move the old file before it writes the new one; the other way round the
    // user's bytes would be lost.
    ASSERT_TRUE(SaveConfig(r, false));
    EXPECT_EQ(d.Get("runner/config.user.json.broken-20261215-120000-2"), bytes);
    EXPECT_EQ(d.Get("runner/config.user.json.broken-20261215-120000"), "older");
    EXPECT_EQ(Json::parse(d.Get("runner/config.user.json"))["apache"]["port"], 80);

    // Once moved aside, later saves just write.
    ASSERT_TRUE(SaveConfig(r, false));
    EXPECT_EQ(d.Get("runner/config.user.json.broken-20261215-120000-2"), bytes);
    EXPECT_TRUE(u.messages.empty());
  }
}

// Writing a document back walks it recursively, so a hostile nesting would
// overflow the stack at the first save; no settings file is nested that deep.
TEST_F(UserSettingsTest, NestingDeeperThanAnySettingsFileIsTreatedAsDamaged) {
  // Puts a valid port ahead of the nested part, so the test can tell a file that was read from one
  // that was rejected as a whole.
  auto nested = [](size_t levels, const char* open, const char* close) {
    std::string s = "{\"apache\":{\"port\":8080},\"deep\":";
    for (size_t i = 0; i < levels; ++i) s += open;
    s += "1";
    for (size_t i = 0; i < levels; ++i) s += close;
    return s + "}";
  };
  // The limit is 64 levels with the root included: 63 nested arrays make 64 and pass, while 64
  // make 65 and are damaged. The "[{" case adds two levels per step, so 100000 steps also give
  // 200000.
  struct Case {
    std::string bytes;
    bool damaged;
  };
  // The root object is the first level.
  const Case cases[] = {
      {nested(200000, "[", "]"), true},
      {nested(200000, "{\"a\":", "}"), true},
      {nested(100000, "[{\"k\":", "}]"), true},
      {nested(63, "[", "]"), false},
      {nested(64, "[", "]"), true},
      {nested(63, "{\"a\":", "}"), false},
  };
  for (const Case& c : cases) {
    InstallFolder d;
    FakePlatform p;
    p.programPath = d.Program();
    FakeUi u;
    Runtime r(p, u);
    d.Put("runner/config.user.json", c.bytes);
    LoadConfig(r);
    // Prints the size only, because the text of a failing case may be hundreds of thousands of
    // bytes long.
    EXPECT_EQ(!r.records().userConfigAside.empty(), c.damaged) << c.bytes.size();
    // The default of 80 shows that nothing is taken from a damaged file, not even the port that
    // stands before the deep part.
    EXPECT_EQ(r.records().userConfig.ApachePort, c.damaged ? 80 : 8080);
    ASSERT_TRUE(SaveConfig(r, true));
    if (c.damaged) {
      EXPECT_EQ(d.Get("runner/config.user.json.broken-20261215-120000"), c.bytes);
      EXPECT_EQ(Json::parse(d.Get("runner/config.user.json"))["apache"]["port"], 80);
    } else {
      EXPECT_TRUE(Json::parse(d.Get("runner/config.user.json")).contains("deep"));
    }
  }
}

TEST_F(UserSettingsTest, OddButValidFilesAreRead) {
  const std::string big(2 << 20, 'b');
  // Size alone does not make a file damaged: the last case is over two megabytes and must load,
  // unlike the block of "x" of that size above.
  const std::string cases[] = {
      "\xEF\xBB\xBF{\"apache\":{\"port\":8080}}",               // BOM
      "{\r\"apache\":\r{\"port\":8080}\r}\r",                   // CR-only line ends
      "{\"apache\":{\"port\":8080},\"blob\":\"" + big + "\"}",  // one multi-megabyte line
  };
  for (const auto& bytes : cases) {
    PutSettings(bytes);
    LoadConfig(rt);
    EXPECT_EQ(rt.records().userConfig.ApachePort, 8080) << bytes.substr(0, 40);
    EXPECT_TRUE(rt.records().userConfigAside.empty());
  }
  // Saves the document of the last case, so the big unknown member has to come through the rewrite
  // whole.
  ASSERT_TRUE(SaveConfig(rt, false));
  EXPECT_EQ(Saved()["blob"].get<std::string>().size(), big.size());
}

TEST_F(UserSettingsTest, TextsThatAreNotUtf8StillSave) {
  LoadConfig(rt);
  // FF and FE never occur in UTF-8, and C3 opens a two-byte character that is missing its second
  // byte. The JSON library's default dump throws on such text, so saving has to deal with it.
  rt.records().userConfig.ApacheAuthAccount = "ab\xff\xfe";
  rt.records().userConfig.ApacheAuthPassword = "p\xc3";
  ASSERT_TRUE(SaveConfig(rt, false));
  LoadConfig(rt);
  // Only the valid prefix is pinned; what the bad bytes turn into is left open. The empty aside
  // name below shows that the saved file can be read again.
  EXPECT_EQ(rt.records().userConfig.ApacheAuthAccount.substr(0, 2), "ab");
  EXPECT_TRUE(rt.records().userConfigAside.empty());
}

TEST_F(UserSettingsTest, AFailedSaveIsReportedAndTheStoreIsStillReleased) {
  LoadConfig(rt);
  // A folder now stands where the file should go. It is made after the load, so only the save runs
  // into it.
  dir.MakeDir("runner/config.user.json");  // cannot be replaced
  EXPECT_FALSE(SaveConfig(rt, true));
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_NE(ui.messages[0].find("无法保存用户设置文件"), std::string::npos);
  EXPECT_NE(ui.messages[0].find(rt.records().os.UserConfigFile), std::string::npos);
  // The release asked for by true happens even though the write failed, so a caller must not count
  // on the store after a failed save.
  EXPECT_EQ(rt.records().userConfigStore, nullptr);

  // A missing runner folder fails the same way.
  std::filesystem::remove_all(dir.Runner());
  // Runs with the store already released, so a save has to cope with having none. The message
  // count of two shows that this failure is reported as well.
  EXPECT_FALSE(SaveConfig(rt, false));
  EXPECT_EQ(ui.messages.size(), 2u);
}

TEST_F(UserSettingsTest, ReleaseConfigSavesAndReleasesBothStores) {
  LoadConfig(rt);
  rt.records().userConfig.Language = "en";
  // The save has to come before the release, as the changed language must reach the disk.
  ReleaseConfig(rt);
  EXPECT_EQ(rt.records().configIni, nullptr);
  EXPECT_EQ(rt.records().userConfigStore, nullptr);
  EXPECT_EQ(Saved()["language"], "en");
}

TEST_F(UserSettingsTest, ConfigIniSettingsReadAtLoad) {
  struct Case {
    const char* ini;
    int debugMode;
    bool forceX86;
  };
  // Keys ignore case and surrounding blanks, but the value "true" is matched by case, so TRUE and
  // yes both leave ForceX86 off. The mode may carry a sign, yet the whole text must be a number
  // that fits an int: 1x, 1.5 and 99999999999 all give 0.
  const Case cases[] = {
      {"", 0, false},
      {"[debug]\nmode=2\n[basic]\nforce_x86=true", 2, true},
      {"[debug]\n  Mode =  1  \n[basic]\nforce_x86=TRUE", 1, false},
      {"[debug]\nmode=+3\n[basic]\nforce_x86=yes", 3, false},
      {"[debug]\nmode=-1", -1, false},
      {"[debug]\nmode=1.5", 0, false},
      {"[debug]\nmode=1x", 0, false},
      {"[debug]\nmode=abc", 0, false},
      {"[debug]\nmode=-", 0, false},
      {"[debug]\nmode=99999999999", 0, false},
  };
  for (const auto& c : cases) {
    dir.Put("runner/config.ini", c.ini);
    LoadConfig(rt);
    EXPECT_EQ(rt.DebugMode, c.debugMode) << c.ini;
    EXPECT_EQ(rt.records().userConfig.ForceX86, c.forceX86) << c.ini;
  }
}

TEST_F(UserSettingsTest, ArchitectureIsProbedBeforeTheTraceIsOnAndThenTraced) {
  dir.Put("runner/config.ini", "[debug]\nmode=1\n");
  platform.ScriptOut("cmd.exe /c \"" + dir.Runner() + "check_os.bat\"", "OS is 64-bit\r\n");
  LoadConfig(rt);
  EXPECT_EQ(rt.records().os.Architecture, "x64");
  // The whole console text is compared, so a trace line for the probe command would fail the test.
  // The architecture still shows in the block, because it was found before the trace was turned
  // on.
  EXPECT_EQ(platform.console,
            "=== Debug Console [Mode: 1] ===\r\n"
            "\r\nOS environment info:"
            "\r\n    os.Architecture  : x64"
            "\r\n    os.Exe           : " +
                dir.Program() + "\r\n    os.Location      : " + dir.Location() +
                "\r\n    os.RunnerLocation: " + dir.Runner());
}

TEST(DateTimeToDays, CountsDaysSinceTheEndOf1899WithTheTimeAsFraction) {
  struct Case {
    LocalDateTime t;
    double days;
  };
  // Day 0 is 30 December 1899, so 1 January 1900 is 2, and 31 + 28 days later 1 March is 61. The
  // time adds its share of a day: 18:00 gives .75, and one second plus 500 milliseconds gives 1.5
  // / 86400.
  const Case cases[] = {
      {{1899, 12, 30, 0, 0, 0, 0}, 0.0},     {{1900, 1, 1, 0, 0, 0, 0}, 2.0},
      {{1900, 3, 1, 0, 0, 0, 0}, 61.0},  // 1900 was no leap year
      {{2000, 1, 1, 18, 0, 0, 0}, 36526.75}, {{2026, 12, 15, 12, 0, 0, 0}, 46371.5},
      {{2024, 2, 29, 6, 0, 0, 0}, 45351.25}, {{2026, 12, 15, 0, 0, 1, 500}, 46371.0 + 1.5 / 86400},
  };
  for (const auto& c : cases)
    EXPECT_DOUBLE_EQ(DateTimeToDays(c.t), c.days) << c.t.year << "-" << c.t.month;
}

}  // namespace
}  // namespace qx::test
