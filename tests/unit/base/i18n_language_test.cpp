/*
 * Loads language catalogues from an install folder on disk and reads texts back through Lang,
 * which takes a section/key name and a default text. The folder, the current code and the texts
 * live in the runtime, so the order of loads matters: a load given no folder reads from the
 * earlier one, and a load that finds no line leaves the earlier texts in place.
 */
#include <gtest/gtest.h>

#include "base/language.h"
#include "fakes/fake_platform.h"
#include "fakes/fake_ui.h"
#include "support/install_folder.h"

namespace qx::test {
namespace {

class LanguageTest : public ::testing::Test {
 protected:
  void Put(const std::string& code, const std::string& bytes) {
    dir.Put("runner/languages/" + code + ".ini", bytes);
  }
  void Load(const std::string& code, const std::string& base = "") { LoadLanguage(rt, code, base); }
  std::string Runner() const { return dir.Runner(); }

  InstallFolder dir;
  FakePlatform platform;
  FakeUi ui;
  Runtime rt{platform, ui};
};

TEST_F(LanguageTest, LookupsBeforeAnyLoadGiveTheDefault) {
  EXPECT_EQ(Lang(rt, "UI/stop", "停止"), "停止");
}

TEST_F(LanguageTest, TheCatalogueAnswersBothSpellingsAndFallsBackPerKey) {
  Put("en",
      "; English\r\n"
      "[ui]\r\nstop=Stop\r\ntitleFormat=%s Runner %s\r\nempty=\r\n"
      "[menu]\r\n#note = hash is no comment here\r\n");
  Load("en", Runner());
  EXPECT_EQ(rt.LanguageDir, Runner() + "languages");
  EXPECT_EQ(rt.CurrentLanguage, "en");
  // A line starting with # is an entry here, unlike in the files TIniFile reads. A key with
  // nothing after its = counts as missing, and %s comes back unfilled.
  const std::pair<const char*, const char*> cases[] = {
      {"UI/stop", "Stop"},  {"ui/stop", "Stop"},         {"ui/titleFormat", "%s Runner %s"},
      {"ui/empty", "默认"}, {"message/missing", "默认"}, {"menu/note", "hash is no comment here"},
  };
  for (const auto& [key, text] : cases) EXPECT_EQ(Lang(rt, key, "默认"), text) << key;
}

TEST_F(LanguageTest, TheSameCodeIsNotReadAgain) {
  Put("zh_tw", "[ui]\nstop=停止一\n");
  Load("zh_tw", Runner());
  Put("zh_tw", "[ui]\nstop=停止二\n");
  // This code is already the current one, so the changed file is not read and the first text
  // stays.
  Load("zh_tw");
  EXPECT_EQ(Lang(rt, "ui/stop", ""), "停止一");
}

TEST_F(LanguageTest, AFileThatCannotBeReadOrHoldsNoLineKeepsThePreviousTexts) {
  Put("zh_cn", "[ui]\nstop=停止\n");
  Put("empty", "");
  Load("zh_cn", Runner());
  for (const char* code : {"missing", "empty"}) {
    Load(code);
    // The new code is recorded although the texts still come from zh_cn.
    EXPECT_EQ(rt.CurrentLanguage, code);
    EXPECT_EQ(Lang(rt, "ui/stop", "x"), "停止") << code;
  }
  // A folder where the file should be cannot be read either.
  dir.MakeDir("runner/languages/dir.ini");
  Load("dir");
  EXPECT_EQ(Lang(rt, "ui/stop", "x"), "停止");
}

TEST_F(LanguageTest, ALaterLoadReplacesTheWholeCatalogue) {
  Put("zh_cn", "[ui]\nstop=停止\n[message]\nfailed=失败。\n");
  Put("en", "[menu]\nservice=Service\n");
  Load("zh_cn", Runner());
  Load("en");
  EXPECT_EQ(Lang(rt, "menu/service", "服务"), "Service");
  // The key was in zh_cn but is not in en, so the default comes back rather than the old text.
  EXPECT_EQ(Lang(rt, "ui/stop", "停止(默认)"), "停止(默认)");
}

TEST_F(LanguageTest, ARepeatedKeyKeepsItsFirstTextAndTheRestStillLoads) {
  Put("en", "[ui]\nstop=Stop\nSTOP=Halt\n[UI]\nstop=Again\nrun=Run\n");
  Load("en", Runner());
  EXPECT_EQ(Lang(rt, "ui/stop", ""), "Stop");
  EXPECT_EQ(Lang(rt, "ui/run", ""), "Run");
}

TEST_F(LanguageTest, BadFilesDoNotCrash) {
  std::string binary;
  for (int i = 0; i < 2048; ++i) binary += static_cast<char>(i * 13);
  const std::string files[] = {binary, "\xEF\xBB\xBF[ui]\rstop=Stop\r",
                               "[ui]\nstop=" + std::string(2 << 20, 's')};
  int n = 0;
  for (const auto& bytes : files) {
    // Each file needs a code of its own, because loading the current code again reads nothing. The
    // last file's value of 2 << 20 = 2,097,152 bytes shows at the end that it was loaded after the
    // odd ones.
    const std::string code = "f" + std::to_string(n++);
    Put(code, bytes);
    Load(code, Runner());
    (void)Lang(rt, "ui/stop", "");
  }
  EXPECT_EQ(Lang(rt, "ui/stop", "").size(), 2u << 20);
}

}  // namespace
}  // namespace qx::test
