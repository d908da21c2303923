/*
 * Covers TIniFile, which loads a file into a table and answers ReadString from a "section/key"
 * path and a default, and the line rules MatchSection, MatchKeyValue and TrimControl. Files are
 * written to a temporary folder with chosen bytes, so that line ends, byte order marks and text
 * that is not UTF-8 reach the parser. Where one object loads several times, each load acts on the
 * table and file name left by the one before.
 */
#include <gtest/gtest.h>

#include "base/inifile.h"
#include "support/temp_dir.h"

namespace qx::test {
namespace {

TEST(IniFile, MissingEmptyAndUnreadableFilesGiveTheDefaults) {
  TempDir dir;
  for (const std::string& name :
       {(dir / "absent.ini"), dir.Put("empty.ini", ""), (dir / ""), std::string()}) {
    TIniFile ini(name);
    EXPECT_EQ(ini.ReadString("product/id", "quorix"), "quorix") << name;
    EXPECT_EQ(ini.ReadString("product/id", ""), "") << name;
  }
}

TEST(IniFile, LookupsIgnoreCaseAndEmptyValuesGiveTheDefault) {
  TempDir dir;
  TIniFile ini(dir.Put("config.ini",
                       "top = before any section\r\n"
                       "[product]\r\n"
                       "ID=shop\r\n"
                       "title=\r\n"
                       "   ; note = not a value\r\n"
                       "\t# hash = comment in config.ini\r\n"
                       "main = index.php ; kept\r\n"
                       "[debug]\r\n"
                       "  \t Mode   =   1  \t\r\n"));
  // The path starts with the section, so a key before any section is found as "/top", while plain
  // "top" finds nothing. A ; or # makes a comment when it comes first after blanks; the ; inside
  // the value of main is kept.
  const std::pair<const char*, const char*> cases[] = {
      {"Product/id", "shop"},       {"PRODUCT/ID", "shop"},
      {"product/title", "default"}, {"product/note", "default"},
      {"product/hash", "default"},  {"product/main", "index.php ; kept"},
      {"debug/mode", "1"},          {"/top", "before any section"},
      {"top", "default"},
  };
  for (const auto& [path, value] : cases) EXPECT_EQ(ini.ReadString(path, "default"), value) << path;
}

TEST(IniFile, LineEndsByteOrderMarkAndRepeatsAreHandled) {
  TempDir dir;
  struct Case {
    const char* name;
    std::string bytes;
    const char* path;
    const char* value;
  };
  // A mark ahead of [basic] does no harm, as a section is found anywhere in its line. Ahead of #
  // it means that the # no longer comes first, so the line is read as key a with value b.
  const Case cases[] = {
      {"CR only", "[a]\rk=1\rj=2", "a/j", "2"},
      {"mixed ends", "[a]\nk=1\r\nj=2\r", "a/j", "2"},
      {"BOM before section", "\xEF\xBB\xBF[basic]\r\nforce_x86=true\r\n", "basic/force_x86",
       "true"},
      {"BOM before hash is no comment", "\xEF\xBB\xBF# a = b\r\n", "/a", "b"},
      // The first occurrence wins and the rest of the file still loads.
      {"repeat keeps first", "[s]\nk=first\nK=second\nafter=yes\n", "s/k", "first"},
      {"load goes on after repeat", "[s]\nk=first\n[S]\nk=second\nafter=yes\n", "s/after", "yes"},
  };
  for (const auto& c : cases) {
    TIniFile ini(dir.Put("c.ini", c.bytes));
    EXPECT_EQ(ini.ReadString(c.path, "-"), c.value) << c.name;
  }
}

TEST(IniFile, HugeBinaryAndNonUtf8FilesDoNotCrash) {
  TempDir dir;
  std::string binary;
  // The factor 7 is odd, so the low byte runs through all 256 values, 16 times over.
  for (int i = 0; i < 4096; ++i) binary += static_cast<char>(i * 7);
  const std::string huge = "[s]\nk=" + std::string(3 << 20, 'v') + "\nafter=1";
  TIniFile a(dir.Put("bin.ini", binary));
  EXPECT_EQ(a.ReadString("x/y", "d"), "d");
  TIniFile b(dir.Put("huge.ini", huge));
  EXPECT_EQ(b.ReadString("s/k", "").size(), 3u << 20);
  EXPECT_EQ(b.ReadString("s/after", ""), "1");
  TIniFile c(dir.Put("latin1.ini", "[s\xE9]\nk=caf\xE9\n"));
  EXPECT_EQ(c.ReadString("s\xE9/k", ""), "caf\xE9") << "bytes kept as they are";
  // The name runs from the first [ to the last ], which leaves 99,999 of each. The next line
  // starts with [], whose name would be empty, so it opens no section and k stays under the long
  // one.
  TIniFile d(dir.Put("brackets.ini", std::string(100000, '[') + std::string(100000, ']') + "\n[]" +
                                         std::string(1 << 20, '[') + "\nk=v"));
  EXPECT_EQ(d.ReadString(std::string(99999, '[') + std::string(99999, ']') + "/k", "d"), "v");
}

TEST(IniFile, ALoadOfAFileWithNoLineKeepsTheTable) {
  TempDir dir;
  TIniFile ini(dir.Put("c.ini", "[s]\nk=1\n"));
  ini.LoadFromFile(dir.Put("empty.ini", ""));
  EXPECT_EQ(ini.ReadString("s/k", ""), "1");
  ini.LoadFromFile((dir / "missing.ini"));
  EXPECT_EQ(ini.ReadString("s/k", ""), "1");
  // The failed load still changed the remembered name, and the reload below depends on that.
  EXPECT_EQ(ini.FileName(), (dir / "missing.ini"));
  // An empty name reloads the remembered file.
  dir.Put("missing.ini", "[s]\nk=2\n");
  ini.LoadFromFile("");
  EXPECT_EQ(ini.ReadString("s/k", ""), "2");
}

TEST(IniLineRules, SectionAndKeyPatternsFollowLeftmostGreedyMatching) {
  struct Case {
    const char* line;
    bool isSection;
    const char* section;
    bool isKey;
    const char* key;
    const char* value;
  };
  // The key is the run of letters, digits and underscores before the = and its blanks, so "x.y-z_1
  // = 2" gives z_1, and a byte such as \xE9 in that place gives no key. Greedy matching takes
  // "[a]b]" up to its last bracket.
  const Case cases[] = {
      {"[a]b]", true, "a]b", false, "", ""},
      {"[ x ]", true, " x ", false, "", ""},
      {"]x[", false, "", false, "", ""},
      {"[]]", true, "]", false, "", ""},
      {"a = [b", false, "", true, "a", "[b"},
      {"a b=c", false, "", true, "b", "c"},
      {"k\t=\tv v", false, "", true, "k", "v v"},
      {"\xE9t\xE9=1", false, "", false, "", ""},
      {"caf\xC3\xA9=1", false, "", false, "", ""},
      {"x.y-z_1 = 2", false, "", true, "z_1", "2"},
      {"==", false, "", false, "", ""},
      {"k=", false, "", true, "k", ""},
  };
  for (const auto& c : cases) {
    std::string section, key, value;
    EXPECT_EQ(MatchSection(c.line, section), c.isSection) << c.line;
    if (c.isSection) {
      EXPECT_EQ(section, c.section) << c.line;
    }
    EXPECT_EQ(MatchKeyValue(c.line, key, value), c.isKey) << c.line;
    if (c.isKey) {
      EXPECT_EQ(key, c.key) << c.line;
      EXPECT_EQ(value, c.value) << c.line;
    }
  }
  // Blanks and control characters go from both ends; the blank between a and b stays.
  EXPECT_EQ(TrimControl(std::string("\x01\t a b \x1f\r\n", 10)), "a b");
}

}  // namespace
}  // namespace qx::test
