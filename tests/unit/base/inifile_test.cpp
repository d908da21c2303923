/*
 * Feeds single lines to ParseIniLines after a [web] header and checks the entry stored and the
 * section then in force.
 */
#include <gtest/gtest.h>

#include "base/inifile.h"

namespace qx {
namespace {

struct LineCase {
  const char* line;
  const char* section;  // section after the line
  const char* path;     // stored path, or nullptr
  const char* value;
};

TEST(IniLineRules, ExamplesFromTheFormat) {
  // Brackets around a name make a section wherever they stand, and the rest of the line is
  // dropped: "title = [beta] build" opens beta and stores nothing. The first = ends the key, so
  // "a=b=c" stores b=c under web/a.
  const LineCase cases[] = {
      {"[ports] mode=1", "ports", nullptr, nullptr},
      {"title = [beta] build", "beta", nullptr, nullptr},
      {"my key = v", "web", "web/key", "v"},
      {"db.host = x", "web", "web/host", "x"},
      {"a=b=c", "web", "web/a", "b=c"},
      {"name = 'A B' ;note", "web", "web/name", "'A B' ;note"},
      {"=x", "web", nullptr, nullptr},
      {"[]", "web", nullptr, nullptr},
  };
  for (const auto& c : cases) {
    IniTable t;
    ParseIniLines({"[web]", c.line}, IniParseOptions{true}, t);
    if (c.path) {
      ASSERT_EQ(t.size(), 1u) << c.line;
      EXPECT_EQ(t.begin()->first, c.path) << c.line;
      EXPECT_EQ(t.begin()->second, c.value) << c.line;
    } else {
      EXPECT_TRUE(t.empty()) << c.line;
    }
    IniTable t2;
    // The added probe entry lands in whichever section is open, which reveals that section through
    // the table alone.
    ParseIniLines({"[web]", c.line, "probe=1"}, IniParseOptions{true}, t2);
    EXPECT_EQ(t2.count(std::string(c.section) + "/probe"), 1u) << c.line;
  }
}

}  // namespace
}  // namespace qx
