#include "base/text_cut.h"

#include <gtest/gtest.h>

namespace qx {
namespace {

TEST(CutForMessage, KeepsShortTextsAndCutsLongOnesWithAMark) {
  struct Case {
    const char* what;
    std::string text;
    size_t limit;
    std::string expected;
  } cases[] = {
      {"empty", "", 5, ""},
      {"at the limit", "abcde", 5, "abcde"},
      {"one over", "abcdef", 5, "abcde\xE2\x80\xA6(cut, 6 bytes)"},
      // 中 is three bytes: a cut inside it keeps the whole character out.
      {"inside a character",
       "ab\xE4\xB8\xAD"
       "cd",
       3, "ab\xE2\x80\xA6(cut, 7 bytes)"},
      {"after a character",
       "ab\xE4\xB8\xAD"
       "cd",
       5, "ab\xE4\xB8\xAD\xE2\x80\xA6(cut, 7 bytes)"},
      // Bytes that are not UTF-8 are cut where the limit says.
      {"not UTF-8", std::string(10, '\x80'), 4,
       std::string(4, '\x80') + "\xE2\x80\xA6(cut, 10 bytes)"},
      {"limit zero", "abc", 0, "\xE2\x80\xA6(cut, 3 bytes)"},
  };
  for (const auto& c : cases) EXPECT_EQ(CutForMessage(c.text, c.limit), c.expected) << c.what;

  const std::string huge(8 << 20, 'a');
  const std::string cut = CutForMessage(huge);
  EXPECT_EQ(cut, std::string(kMessageQuoteLimit, 'a') + "\xE2\x80\xA6(cut, 8388608 bytes)");
}

}  // namespace
}  // namespace qx
