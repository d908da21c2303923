/*
 * Runs the startup sequence against a fake platform, a fake UI and a staged installation folder,
 * then judges it by the commands issued, the panel lines and the messages or questions shown. The
 * program path and the VC++ runtime are checked before any sc service command, so a startup that
 * ends early must leave no such command behind. Settings are fed in by writing
 * runner/config.user.json before RunStartup.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "base/command_runner.h"
#include "flows/startup.h"
#include "support/config_fixture.h"

namespace qx::test {
namespace {

// rfind with position 0 can match only at the start, so a command that merely contains the prefix
// further on does not count.
bool RanAny(const FakePlatform& p, const std::string& prefix) {
  for (const auto& c : p.CommandLines())
    if (c.rfind(prefix, 0) == 0) return true;
  return false;
}

class StartupTest : public ConfigTest {
 protected:
  void SetUp() override {
    dir.StageTemplates();
    // The probe reports the runtime as installed, so a run on this platform gets past that check
    // without a question.
    platform.ScriptOut(Probe(), "VC++ 2015-2022 INSTALLED\r\n");
  }
  std::string Probe() const { return dir.Runner() + "vc_detector_x86.bat"; }
  std::string Installer() const { return dir.Runner() + "vc_redist.x86.exe"; }
};

TEST_F(StartupTest, AHealthyInstallationRunsEveryStepAndContinues) {
  ASSERT_TRUE(RunStartup(rt));
  const auto lines = ui.PanelLines();
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[0], "");
  EXPECT_EQ(lines[1], "控制面板 " + std::string(QX_VERSION)) << "no product title in front";
  EXPECT_EQ(lines.back(), "当前目录：" + dir.Location());
  EXPECT_EQ(rt.CurrentLanguage, "zh_cn");
  EXPECT_EQ(rt.LanguageDir, dir.Runner() + "languages");
  EXPECT_EQ(rt.records().apache.ServiceName, "apacheqx");
  EXPECT_TRUE(RanAny(platform, "sc query apacheqx"));
  EXPECT_TRUE(ui.messages.empty());
  EXPECT_TRUE(ui.questions.empty());
}

TEST_F(StartupTest, StartupTextsComeFromSimplifiedChineseWhateverTheUserChose) {
  dir.Put("runner/languages/zh_cn.ini", "[message]\nquorixControl=面板 v%s\n");
  dir.Put("runner/languages/en.ini", "[message]\nquorixControl=Panel %s\n");
  dir.Put("runner/config.user.json", R"({"language":"en"})");
  ASSERT_TRUE(RunStartup(rt));
  // The v in front of the number stands only in the zh_cn text, so this tells which file was used,
  // while the saved choice stays en.
  EXPECT_EQ(ui.PanelLines()[1], "面板 v" + std::string(QX_VERSION));
  EXPECT_EQ(rt.records().userConfig.Language, "en");
}

TEST_F(StartupTest, AnUnreadableSettingsFileIsAnnouncedAfterTheFirstLine) {
  dir.Put("runner/config.user.json", "{broken");
  ASSERT_TRUE(RunStartup(rt));
  const auto lines = ui.PanelLines();
  ASSERT_GE(lines.size(), 3u);
  // From this position on the line holds the absolute path of the set-aside file, whose ending is
  // not known beforehand. Dropping the length of Location() leaves the relative path that Get
  // takes.
  const size_t at = lines[2].find(dir.Runner() + "config.user.json.broken-");
  ASSERT_NE(at, std::string::npos) << lines[2];
  // The first start saved the new password; the old file went aside first.
  EXPECT_EQ(dir.Get(lines[2].substr(at + dir.Location().size())), "{broken");
}

// An access account or password longer than the password file takes counts
// as missing: the first-start defaults replace it, and the panel says so.
TEST_F(StartupTest, AnAccessAccountOrPasswordTooLongIsReplacedByTheDefaults) {
  const std::string limit(255, 'a'), over(256, 'a');
  std::string chinese;  // 86 characters, 258 bytes
  // The limit counts bytes: 85 of these would make exactly 255, so 86 is the first count over it.
  for (int i = 0; i < 86; ++i) chinese += "汉";
  struct Case {
    std::string what, account, password;
    bool accountKept, passwordKept;
  } cases[] = {
      {"both at the limit", limit, limit, true, true},
      {"account one byte over", over, "pw", false, true},
      {"password one byte over", "alice", over, true, false},
      {"a Chinese character counts three bytes", "alice", chinese, true, false},
      {"8 MB account", std::string(8 << 20, 'a'), "pw", false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    nlohmann::json doc = {{"ApacheAuthAccount", c.account}, {"ApacheAuthPassword", c.password}};
    dir.Put("runner/config.user.json", doc.dump());
    ui.panel.clear();
    ASSERT_TRUE(RunStartup(rt));
    EXPECT_EQ(rt.records().userConfig.ApacheAuthAccount,
              c.accountKept ? c.account : rt.records().product.Id);
    // With an empty Id the comparison above would also pass for an account that was merely
    // blanked.
    EXPECT_FALSE(rt.records().product.Id.empty());
    if (c.passwordKept)
      EXPECT_EQ(rt.records().userConfig.ApacheAuthPassword, c.password);
    else
      EXPECT_EQ(rt.records().userConfig.ApacheAuthPassword.size(), 11u);
    const bool announced =
        ui.panel.find("用户设置中的访问验证用户名或密码超过 255 个字节，已改用默认值。") !=
        std::string::npos;
    EXPECT_EQ(announced, !(c.accountKept && c.passwordKept)) << ui.panel.substr(0, 500);
  }
}

TEST_F(StartupTest, AProgramFolderWithOtherCharactersEndsAfterOneMessage) {
  // The hyphen and the dot in web-stack.1 are enough to end startup, before the runtime probe and
  // before any service command.
  InstallFolder other;
  other.MakeDir("web-stack.1");
  platform.programPath = other.Root() + "/web-stack.1/QuorixRunner";
  EXPECT_FALSE(RunStartup(rt));
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_NE(ui.messages[0].find("程序所在路径必须仅包含数字"), std::string::npos);
  EXPECT_TRUE(ui.questions.empty());
  EXPECT_FALSE(RanAny(platform, "sc "));
  EXPECT_FALSE(RanAny(platform, other.Root() + "/web-stack.1/runner/vc_"));
}

TEST_F(StartupTest, MissingRuntimeFollowsTheAnswerAndTheSecondCheck) {
  struct Case {
    const char* name;
    bool answer;
    const char* probeAfterInstall;
    bool continues;
    bool installerRuns;
    int messages;
  };
  const Case cases[] = {
      {"declined", false, "", false, false, 0},
      {"installed", true, "INSTALLED\r\n", true, true, 0},
      {"install failed", true, "", false, true, 1},
  };
  for (const auto& c : cases) {
    // Each case has its own folder, platform and UI, so questions, messages and scripted replies
    // start from zero.
    InstallFolder d;
    d.StageTemplates();
    FakePlatform p;
    p.programPath = d.Program();
    FakeUi u;
    u.answers.push_back(c.answer);
    Runtime r(p, u);
    const std::string probe = d.Runner() + "vc_detector_x86.bat";
    // Replies to the same command are used in order: absent brings up the question, and the second
    // reply answers the check after the installer. If that one is empty, the installation counts
    // as failed, which gives one message and false.
    p.ScriptOut(probe, "absent\r\n");
    p.ScriptOut(probe, c.probeAfterInstall);

    EXPECT_EQ(RunStartup(r), c.continues) << c.name;
    ASSERT_EQ(u.questions.size(), 1u) << c.name;
    EXPECT_NE(u.questions[0].find("VC++运行环境"), std::string::npos);
    EXPECT_EQ(RanAny(p, d.Runner() + "vc_redist.x86.exe"), c.installerRuns) << c.name;
    ASSERT_EQ(u.messages.size(), static_cast<size_t>(c.messages)) << c.name;
    if (c.messages) {
      EXPECT_EQ(u.messages[0], "VC++运行环境安装失败。");
    }
    EXPECT_EQ(RanAny(p, "sc "), c.continues) << c.name << ": services untouched";
  }
}

TEST_F(StartupTest, AStepThatCannotStartItsProgramReachesTheCaller) {
  // The probe itself cannot be started here; the error passes through RunStartup instead of
  // counting as a missing runtime.
  platform.failingPrograms.insert(Probe());
  EXPECT_THROW(RunStartup(rt), CommandStartError);
  EXPECT_FALSE(RanAny(platform, "sc "));
}

}  // namespace
}  // namespace qx::test
