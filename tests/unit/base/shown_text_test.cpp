#include "base/shown_text.h"

#include <gtest/gtest.h>

#include <string>

namespace qx {
namespace {

TEST(ShownText, EscapesEveryControlAndKeepsPrintableText) {
  struct ShownCase {
    const char* what;
    // A std::string, so that the NUL case can give its length of 4; a plain literal would end at
    // the NUL.
    std::string text;
    std::string shown;
  } cases[] = {
      {"printable, Chinese and TAB untouched", "启动失败，请稍后重试。\tok £ 😀",
       "启动失败，请稍后重试。\tok £ 😀"},
      {"an ESC sequence", "\x1B[2J\x1B]0;title\x07", "\\x1B[2J\\x1B]0;title\\x07"},
      {"NUL and DEL", std::string("a\0b\x7F", 4), "a\\x00b\\x7F"},
      {"C1: NEL and CSI",
       "a\xC2\x85"
       "b\xC2\x9B"
       "2J",
       "a\\u0085b\\u009B2J"},
      {"bidi override and isolate", "x\xE2\x80\xAEtxt.exe\xE2\x81\xA6y", "x\\u202Etxt.exe\\u2066y"},
      {"bidi marks", "\xE2\x80\x8F\xD8\x9C", "\\u200F\\u061C"},
      {"line and paragraph separators", "one\xE2\x80\xA8two\xE2\x80\xA9three",
       "one\\u2028two\\u2029three"},
      {"line breaks", "a\r\nb\nc", "a\\x0D\\x0Ab\\x0Ac"},
      {"invalid UTF-8: GBK, a cut character, an overlong form, a surrogate",
       "\xB2\xE2 \xE6\x8E \xC0\xAF \xED\xA0\x80",
       "\\xB2\\xE2 \\xE6\\x8E \\xC0\\xAF \\xED\\xA0\\x80"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(EscapeControls(c.text), c.shown) << c.what;
  }
  // Texts made of lines keep their breaks, and only them.
  EXPECT_EQ(EscapeControls("\r\n第一\x1B[0m\r\n二\n", LineBreaks::kKeep),
            "\r\n第一\\x1B[0m\r\n二\n");
  // The literal is split because a hex escape takes every hex digit after it, and b is one.
  EXPECT_EQ(EscapeControls("a\xE2\x80\xA9"
                           "b",
                           LineBreaks::kKeep),
            "a\\u2029b");
}

TEST(ShownText, Utf8Validity) {
  EXPECT_TRUE(IsValidUtf8(""));
  EXPECT_TRUE(IsValidUtf8("控制面板 \xF0\x9F\x98\x80"));
  // These bytes decode to 0x110000.
  EXPECT_FALSE(IsValidUtf8("\xF4\x90\x80\x80"));  // past U+10FFFF
  EXPECT_FALSE(IsValidUtf8("ok\xFF"));
}

}  // namespace
}  // namespace qx
