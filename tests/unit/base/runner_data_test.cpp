// The shipped config.ini and the Windows configuration templates: config.ini
// must say what the program reads, and the templates, run through the real
// generator, must give the servers their ports, folders and access rules.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "base/inifile.h"
#include "base/runtime.h"
#include "fakes/fake_platform.h"
#include "fakes/fake_ui.h"
#include "platform/files.h"
#include "site/templates.h"
#include "support/temp_dir.h"

namespace qx {
namespace {

namespace fs = std::filesystem;

std::string SourceDir() {
#ifdef QX_SOURCE_DIR
  return QX_SOURCE_DIR;
#else
  std::string path = __FILE__;  // <root>/tests/unit/base/<this file>
  for (int i = 0; i < 4; ++i) path = path.substr(0, path.find_last_of("/\\"));
  return path;
#endif
}

std::string RunnerDir() {
  return SourceDir() + "/runner/";
}

std::string Slashed(std::string path) {
  for (char& c : path)
    if (c == '\\') c = '/';
  return path;
}

// ---- config.ini --------------------------------------------------------------

TEST(ShippedConfigIni, HoldsExactlyTheKeysTheProgramReads) {
  // A misspelled key would silently fall back to its default; a repeated one
  // would hide its second value.
  const std::set<std::string, CaseInsensitiveLess> expected = {"basic/force_x86",
                                                               "debug/mode",
                                                               "php/configfile",
                                                               "apache/configfile",
                                                               "apache/AccessFileDir",
                                                               "mysql/configfile",
                                                               "product/id",
                                                               "product/title",
                                                               "product/quorixTitle",
                                                               "product/pomerelTitle",
                                                               "product/tavolineTitle",
                                                               "product/proversion",
                                                               "product/myconfig",
                                                               "product/initbat",
                                                               "product/backfile",
                                                               "product/main",
                                                               "product/official",
                                                               "product/helpdocument",
                                                               "product/feedback",
                                                               "product/forum"};
  std::set<std::string, CaseInsensitiveLess> found;
  std::string section;
  for (const std::string& raw : ReadLines(RunnerDir() + "config.ini")) {
    const std::string line = TrimControl(raw);
    if (line.empty() || line[0] == ';' || line[0] == '#') continue;
    std::string name, key, value;
    if (MatchSection(line, name)) {
      EXPECT_TRUE(line.front() == '[' && line.back() == ']') << "read as a section: " << line;
      section = name;
    } else if (MatchKeyValue(line, key, value)) {
      EXPECT_EQ(TrimControl(line.substr(0, line.find('='))), key) << line;
      EXPECT_TRUE(found.insert(section + "/" + key).second) << "repeated: " << line;
    } else {
      ADD_FAILURE() << "ignored line: " << line;
    }
  }
  EXPECT_EQ(found, expected);
}

TEST(ShippedConfigIni, NamesFilesThatShip) {
  TIniFile ini(RunnerDir() + "config.ini");
  EXPECT_EQ(ini.ReadString("debug/mode", "?"), "0");
  EXPECT_EQ(ini.ReadString("product/id", "?"), "quorix");
  EXPECT_NE(ini.ReadString("product/initbat", ""), "");
  EXPECT_NE(ini.ReadString("product/backfile", ""), "");
  for (const char* key : {"php/configfile", "apache/configfile", "mysql/configfile"})
    EXPECT_TRUE(FileExists(RunnerDir() + Slashed(ini.ReadString(key, "")))) << key;
  EXPECT_TRUE(DirExists(RunnerDir() + Slashed(ini.ReadString("apache/AccessFileDir", ""))));
  for (const char* key :
       {"product/official", "product/helpdocument", "product/feedback", "product/forum"})
    EXPECT_EQ(ini.ReadString(key, "").rfind("https://", 0), 0u) << key;
}

// ---- templates -----------------------------------------------------------------

// The port assignment as "(.*port|Listen)('?\]?\s+=?\s*'?)(\d{1,6})" finds it
// (greedy ".*port" first, then "Listen"): the digits, or "" when none.
std::string PortAssignment(const std::string& line) {
  auto isSpace = [](char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f';
  };
  auto tail = [&](size_t p) -> std::string {
    if (p < line.size() && line[p] == '\'') ++p;
    if (p < line.size() && line[p] == ']') ++p;
    const size_t spaces = p;
    while (p < line.size() && isSpace(line[p])) ++p;
    if (p == spaces) return "";
    if (p < line.size() && line[p] == '=') ++p;
    while (p < line.size() && isSpace(line[p])) ++p;
    if (p < line.size() && line[p] == '\'') ++p;
    size_t end = p;
    while (end < line.size() && end - p < 6 && line[end] >= '0' && line[end] <= '9') ++end;
    return line.substr(p, end - p);
  };
  for (size_t at = line.rfind("port"); at != std::string::npos;
       at = at == 0 ? std::string::npos : line.rfind("port", at - 1)) {
    std::string digits = tail(at + 4);
    if (!digits.empty()) return digits;
  }
  for (size_t at = line.find("Listen"); at != std::string::npos; at = line.find("Listen", at + 1)) {
    std::string digits = tail(at + 6);
    if (!digits.empty()) return digits;
  }
  return "";
}

TEST(PortAssignmentMatcher, FollowsThePattern) {
  const struct {
    const char* line;
    const char* port;
  } cases[] = {
      {"Listen 8080", "8080"},
      {"port = 3307", "3307"},
      {"port=3307", ""},  // the pattern wants blank space before "="
      {"mysqli.default_port = 3307", "3307"},
      {"$config->db->port        = '3307';", "3307"},
      {"$config['db']['port'] = 3307;", "3307"},
      {"Listen 127.0.0.1:80", "127"},  // the pattern stops at the first dot
      {"ServerName 127.0.0.1:80", ""},
      {"report = 1234567", "123456"},
  };
  for (const auto& c : cases) EXPECT_EQ(PortAssignment(c.line), c.port) << c.line;
}

// An installation folder with the templates produced into it by FixConfigFile.
class ShippedTemplates : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = folder_.Location();
    rt_.records().os.Location = root_;
    rt_.records().os.RunnerLocation = RunnerDir();
    rt_.records().apache.Port = 18080;
    rt_.records().mysql.Port = 13307;
    rt_.records().product.Id = "quorix";
    rt_.records().apache.AuthFile = root_ + "apache/auth/.htaccess";
  }

  // Produces the template (a path below runner/res) and returns the lines.
  std::vector<std::string> Produce(const std::string& templ) {
    const std::string dest = root_ + "out/" + templ;
    MakeDirs(dest.substr(0, dest.find_last_of('/')));
    EXPECT_TRUE(FixConfigFile(rt_, RunnerDir() + "res/" + templ, dest));
    return ReadLines(dest);
  }

  static bool HasLine(const std::vector<std::string>& lines, const std::string& want) {
    for (const auto& l : lines)
      if (TrimControl(l) == want) return true;
    return false;
  }

  // Leftover placeholders, including misspelled ones that would ship as they are.
  static std::vector<std::string> Leftovers(const std::vector<std::string>& lines) {
    std::vector<std::string> out;
    for (const auto& l : lines)
      for (size_t a = l.find('%'); a != std::string::npos; a = l.find('%', a + 1)) {
        size_t b = a + 1;
        while (b < l.size() && ((l[b] >= 'A' && l[b] <= 'Z') || l[b] == '_')) ++b;
        if (b > a + 2 && b < l.size() && l[b] == '%') out.push_back(l.substr(a, b - a + 1));
      }
    return out;
  }

  test::TempDir folder_{"qx_templates_"};
  test::FakePlatform platform_;
  test::FakeUi ui_;
  Runtime rt_{platform_, ui_};
  std::string root_;
};

TEST_F(ShippedTemplates, ServerFilesCarryPortsAndFolders) {
  const auto httpd = Produce("apache/conf/httpd.conf");
  const auto php = Produce("php/php.ini");
  const auto my = Produce("mysql/my.ini");
  for (const auto* lines : {&httpd, &php, &my})
    EXPECT_EQ(Leftovers(*lines), std::vector<std::string>{});

  // httpd.conf: the web port on every Listen line; access files honoured.
  int listens = 0;
  for (const auto& l : httpd)
    if (TrimControl(l).rfind("Listen", 0) == 0) {
      ++listens;
      EXPECT_EQ(PortAssignment(l), "18080") << l;
    }
  EXPECT_GT(listens, 0);
  EXPECT_TRUE(HasLine(httpd, "AccessFileName .qxaccess"));
  EXPECT_TRUE(HasLine(httpd, "DocumentRoot \"" + root_ + "htdocs\""));
  EXPECT_TRUE(HasLine(httpd, "ServerRoot \"" + root_ + "apache\""));
  EXPECT_TRUE(HasLine(httpd, "Alias /adminer \"" + root_ + "adminer\""));
  EXPECT_TRUE(HasLine(httpd, "Alias /quorix \"" + root_ + "quorix/www\""));

  // my.ini: the database port for the server and for the client.
  std::string section;
  std::set<std::string> portSections;
  for (const auto& raw : my) {
    const std::string l = TrimControl(raw);
    if (l.empty() || l[0] == '#' || l[0] == ';') continue;
    if (l.front() == '[') {
      section = l;
      continue;
    }
    if (l.rfind("port", 0) == 0) {
      EXPECT_EQ(PortAssignment(l), "13307") << section << " " << l;
      portSections.insert(section);
    }
  }
  EXPECT_EQ(portSections, (std::set<std::string>{"[client]", "[mysqld]"}));
  EXPECT_TRUE(HasLine(my, "datadir = \"" + root_ + "mysql/data\""));

  // php.ini: extensions from the installation, the database port for mysqli.
  EXPECT_TRUE(HasLine(php, "extension_dir = \"" + root_ + "php/ext\""));
  EXPECT_TRUE(HasLine(php, "mysqli.default_port = 13307"));
  EXPECT_TRUE(HasLine(php, "extension = mysqli"));
  EXPECT_TRUE(HasLine(php, "extension = pdo_mysql"));
}

TEST_F(ShippedTemplates, AccessFilesFollowTheAuthenticationSetting) {
  const char* const templates[] = {"adminer", "htdocs",  "default", "pro",
                                   "quorix",  "pomerel", "tavoline"};
  const std::string realm = "AuthName \"quorix runner authentication required\"";
  const std::string userFile = "AuthUserFile \"" + root_ + "apache/auth/.htaccess\"";
  for (bool on : {true, false}) {
    rt_.records().userConfig.EnableApacheAuth = on;
    for (const char* name : templates) {
      const auto lines = Produce(std::string("qxaccess/") + name + ".qxaccess");
      SCOPED_TRACE(std::string(name) + (on ? " with authentication" : " without"));
      EXPECT_EQ(Leftovers(lines), std::vector<std::string>{});
      EXPECT_EQ(HasLine(lines, realm), on);
      EXPECT_EQ(HasLine(lines, "AuthType Basic"), on);
      EXPECT_EQ(HasLine(lines, userFile), on);
      EXPECT_EQ(HasLine(lines, "Require valid-user"), on);
      EXPECT_EQ(HasLine(lines, "Require all granted"), !on);
    }
  }
}

TEST(ShippedTemplateFiles, StartWithoutByteOrderMark) {
  // A byte-order mark would stand in front of the first directive.
  for (const auto& entry : fs::recursive_directory_iterator(RunnerDir() + "res")) {
    if (!entry.is_regular_file()) continue;
    const std::string bytes = ReadFileBytes(entry.path().string());
    EXPECT_NE(bytes.rfind("\xEF\xBB\xBF", 0), 0u) << entry.path();
  }
}

}  // namespace
}  // namespace qx
