// The shipped language files: read by the program's own parser, they must
// offer the same keys in every language, with texts that format the same way,
// and every key the program looks up in its sources.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "base/inifile.h"
#include "base/language.h"
#include "base/runtime.h"
#include "fakes/fake_platform.h"
#include "fakes/fake_ui.h"
#include "platform/files.h"

namespace qx {
namespace {

std::string SourceDir() {
#ifdef QX_SOURCE_DIR
  return QX_SOURCE_DIR;
#else
  std::string path = __FILE__;  // <root>/tests/unit/base/<this file>
  for (int i = 0; i < 4; ++i) path = path.substr(0, path.find_last_of("/\\"));
  return path;
#endif
}

std::string LanguageFile(const std::string& code) {
  return SourceDir() + "/runner/languages/" + code + ".ini";
}

const char* const kCodes[] = {"zh_cn", "zh_tw", "en"};

using KeySet = std::set<std::string, CaseInsensitiveLess>;

// Keys whose built-in Simplified Chinese text differs between call sites:
// "message/portChanged" (web and database server) and
// "message/changeMySqlPassword" (menu entry and dialog caption). zh_cn.ini
// leaves them out so each call site keeps its own default; the other
// languages have one text that serves both. Keys whose built-in text holds a
// line break are left out too (a catalogue text is one line), see LeftOut().
const KeySet kTwoDefaults = {"message/portChanged", "message/changeMySqlPassword"};

std::string Lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// The "%" directives of a text in order; "%%" is a literal and not listed.
std::vector<std::string> Directives(const std::string& text) {
  std::vector<std::string> out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') continue;
    if (i + 1 < text.size() && text[i + 1] == '%') {
      ++i;
      continue;
    }
    out.push_back(text.substr(i, 2));
    ++i;
  }
  return out;
}

struct LineFault {
  size_t line;
  std::string text;
  std::string why;
};

// One pass over a language file with the same line rules as the loader,
// reporting what the loader would silently get wrong: a key line taken as a
// section, a key cut short by a non-word character, an ignored line, a key
// that repeats (the loader keeps the first and drops the rest).
struct FileAudit {
  IniTable table;
  std::vector<LineFault> faults;
};

FileAudit Audit(const std::string& code) {
  FileAudit audit;
  std::vector<std::string> lines = ReadLines(LanguageFile(code));
  ParseIniLines(lines, IniParseOptions{false}, audit.table);
  std::set<std::string, CaseInsensitiveLess> seen;
  std::string section;
  for (size_t n = 0; n < lines.size(); ++n) {
    const std::string line = TrimControl(lines[n]);
    if (line.empty() || line[0] == ';') continue;
    auto fault = [&](const std::string& why) { audit.faults.push_back({n + 1, line, why}); };
    std::string name, key, value;
    if (MatchSection(line, name)) {
      if (line.front() != '[' || line.back() != ']' || line.find('=') != std::string::npos)
        fault("read as the section line of \"" + name + "\"");
      section = name;
      continue;
    }
    if (!MatchKeyValue(line, key, value)) {
      fault("ignored by the loader");
      continue;
    }
    std::string written = TrimControl(line.substr(0, line.find('=')));
    if (written != key) fault("key stored as \"" + key + "\"");
    if (!seen.insert(section + "/" + key).second) fault("repeats an earlier key");
  }
  return audit;
}

std::string Describe(const std::vector<LineFault>& faults) {
  std::string out;
  for (const auto& f : faults)
    out += "  line " + std::to_string(f.line) + ": " + f.why + ": " + f.text + "\n";
  return out;
}

// Catalogue keys named in the program's sources: every literal "message/...",
// "menu/..." or "ui/..." (whatever the wrapper around Lang), with the built-in
// default when a literal follows it. "product/" keys are built from the id at
// run time, and config.ini paths live in other sections.
struct CallSite {
  std::string file;
  std::string key;
  bool literalDefault = false;
  std::string def;
};

void SkipSpace(const std::string& src, size_t& pos) {
  while (pos < src.size() &&
         (src[pos] == ' ' || src[pos] == '\n' || src[pos] == '\r' || src[pos] == '\t'))
    ++pos;
}

// Reads a C++ string literal (or adjacent literals) at pos; false when none.
bool ReadLiteral(const std::string& src, size_t& pos, std::string& out) {
  SkipSpace(src, pos);
  if (pos >= src.size() || src[pos] != '"') return false;
  out.clear();
  while (pos < src.size() && src[pos] == '"') {
    for (++pos; pos < src.size() && src[pos] != '"'; ++pos) {
      if (src[pos] == '\\' && pos + 1 < src.size()) {
        char e = src[++pos];
        out += e == 'n' ? '\n' : e == 'r' ? '\r' : e == 't' ? '\t' : e;
      } else {
        out += src[pos];
      }
    }
    ++pos;
    SkipSpace(src, pos);
  }
  return true;
}

bool IsCatalogueKey(const std::string& text) {
  size_t slash = text.find('/');
  if (slash == std::string::npos || slash + 1 == text.size()) return false;
  const std::string section = Lower(text.substr(0, slash));
  if (section != "message" && section != "menu" && section != "ui") return false;
  for (size_t i = slash + 1; i < text.size(); ++i)
    if (!std::isalnum(static_cast<unsigned char>(text[i])) && text[i] != '_') return false;
  return true;
}

std::vector<CallSite> FindCallSites() {
  std::vector<CallSite> sites;
  namespace fs = std::filesystem;
  for (const char* dir : {"app", "dialogs", "cli", "base", "config", "site", "services", "flows"}) {
    fs::path root = fs::path(SourceDir()) / dir;
    if (!fs::is_directory(root)) continue;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
      const std::string ext = entry.path().extension().string();
      if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".h")) continue;
      const std::string src = ReadFileBytes(entry.path().string());
      for (size_t at = src.find('"'); at != std::string::npos; at = src.find('"', at + 1)) {
        size_t close = src.find('"', at + 1);
        if (close == std::string::npos) break;
        const std::string text = src.substr(at + 1, close - at - 1);
        if (!IsCatalogueKey(text)) continue;
        CallSite site{entry.path().filename().string(), text, false, ""};
        size_t pos = close + 1;
        SkipSpace(src, pos);
        if (pos < src.size() && src[pos] == ',') {
          ++pos;
          site.literalDefault = ReadLiteral(src, pos, site.def) && pos < src.size() &&
                                (src[pos] == ')' || src[pos] == ',' || src[pos] == '}');
        }
        sites.push_back(site);
        at = close;
      }
    }
  }
  return sites;
}

class ShippedCatalogue : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    for (const char* code : kCodes) audits_[code] = Audit(code);
    sites_ = FindCallSites();
    leftOut_ = kTwoDefaults;
    for (const auto& site : sites_)
      if (site.def.find_first_of("\r\n") != std::string::npos) leftOut_.insert(site.key);
  }
  static const IniTable& Table(const std::string& code) { return audits_.at(code).table; }
  // Keys that only the translations carry; zh_cn keeps the built-in texts.
  static const KeySet& LeftOut() { return leftOut_; }
  static std::map<std::string, FileAudit> audits_;
  static std::vector<CallSite> sites_;
  static KeySet leftOut_;
};
std::map<std::string, FileAudit> ShippedCatalogue::audits_;
std::vector<CallSite> ShippedCatalogue::sites_;
KeySet ShippedCatalogue::leftOut_;

TEST_F(ShippedCatalogue, EveryLineReadsAsWritten) {
  for (const char* code : kCodes) {
    const auto& audit = audits_.at(code);
    EXPECT_TRUE(audit.faults.empty()) << code << ".ini:\n" << Describe(audit.faults);
    EXPECT_GT(audit.table.size(), 0u) << code;
  }
}

TEST_F(ShippedCatalogue, KeysLiveInTheSectionsThatAreLookedUp) {
  const std::set<std::string> sections = {"message", "menu", "ui", "product"};
  for (const char* code : kCodes)
    for (const auto& [path, value] : Table(code))
      EXPECT_EQ(sections.count(Lower(path.substr(0, path.find('/')))), 1u) << code << ": " << path;
}

TEST_F(ShippedCatalogue, TranslationsHaveTheSameKeys) {
  const IniTable& base = Table("zh_cn");
  for (const auto& key : LeftOut())
    EXPECT_EQ(base.count(key), 0u) << key << " would override its built-in texts";
  for (const char* code : {"zh_tw", "en"}) {
    const IniTable& other = Table(code);
    for (const auto& [path, value] : base)
      EXPECT_EQ(other.count(path), 1u) << code << " lacks " << path;
    for (const auto& [path, value] : other)
      EXPECT_TRUE(base.count(path) == 1 || LeftOut().count(path) == 1)
          << code << " has " << path << ", which zh_cn lacks";
    for (const auto& key : LeftOut()) EXPECT_EQ(other.count(key), 1u) << code << " lacks " << key;
  }
}

TEST_F(ShippedCatalogue, NoTextIsEmpty) {
  // An empty text silently falls back to Simplified Chinese.
  for (const char* code : kCodes)
    for (const auto& [path, value] : Table(code))
      EXPECT_FALSE(value.empty()) << code << ": " << path;
}

TEST_F(ShippedCatalogue, TranslationsFormatLikeSimplifiedChinese) {
  // The arguments are passed in the order of the Simplified Chinese text, so a
  // translation must use the same directives in the same order. For a key that
  // zh_cn.ini leaves out, the built-in texts in the sources are the measure.
  std::map<std::string, std::vector<std::vector<std::string>>, CaseInsensitiveLess> expected;
  for (const auto& [path, value] : Table("zh_cn")) expected[path].push_back(Directives(value));
  for (const auto& site : sites_)
    if (site.literalDefault && LeftOut().count(site.key) == 1)
      expected[site.key].push_back(Directives(site.def));
  for (const char* code : {"zh_tw", "en"})
    for (const auto& [path, value] : Table(code))
      for (const auto& directives : expected[path])
        EXPECT_EQ(Directives(value), directives) << code << ": " << path << " = " << value;
}

TEST_F(ShippedCatalogue, LoaderAnswersFromEachFile) {
  // Through the real loader and lookup: the runner folder as start-up passes
  // it, then a switch of language as the Language menu does it.
  test::FakePlatform platform;
  test::FakeUi ui;
  Runtime rt(platform, ui);
  LoadLanguage(rt, "zh_cn", SourceDir() + "/runner/");
  EXPECT_EQ(Lang(rt, "UI/stop", "?"), "停止");
  EXPECT_EQ(Lang(rt, "message/portChanged", "更换端口..."), "更换端口...");
  EXPECT_EQ(Lang(rt, "message/portChanged", "已更换端口..."), "已更换端口...");
  for (const char* code : kCodes) {
    LoadLanguage(rt, code, "");
    for (const auto& [path, value] : Table(code)) EXPECT_EQ(Lang(rt, path, ""), value) << path;
  }
  EXPECT_EQ(Lang(rt, "ui/titleFormat", "?"), "%s Integrated Runtime Environment %s");
}

TEST_F(ShippedCatalogue, CoversEveryKeyTheProgramLooksUp) {
  for (const auto& site : sites_) {
    for (const char* code : kCodes) {
      if (LeftOut().count(site.key) == 1 && std::string(code) == "zh_cn") continue;
      EXPECT_EQ(Table(code).count(site.key), 1u)
          << code << ".ini lacks " << site.key << " (" << site.file << ", default \"" << site.def
          << "\")";
    }
    auto it = Table("zh_cn").find(site.key);
    if (site.literalDefault && it != Table("zh_cn").end()) {
      EXPECT_EQ(it->second, site.def) << site.key << " in zh_cn.ini and " << site.file;
    }
  }
}

}  // namespace
}  // namespace qx
