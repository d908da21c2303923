/*
 * Checks command-line text in both directions: splitting a line into arguments by the Windows
 * rules, and quoting arguments so that the same splitter gives them back. The splitting cases
 * compare against results written out by hand. The round trip then uses the splitter to judge
 * QuoteArg and JoinCommandLine, so its verdict rests on those cases holding.
 */
#include <gtest/gtest.h>

#include "platform/commandline.h"

namespace qx {
namespace {

using Args = std::vector<std::string>;

TEST(SplitCommandLine, FollowsTheWindowsSplitter) {
  struct Case {
    const char* line;
    Args argv;
  };
  const Case cases[] = {
      {"sc query apacheqx", {"sc", "query", "apacheqx"}},
      {"a\tb  \t c  ", {"a", "b", "c"}},
      // The program token: quotes delimit, backslashes are plain, no escapes.
      {R"("C:\Program Files\x.exe" /k)", {R"(C:\Program Files\x.exe)", "/k"}},
      {R"("a b"c d)", {"a b", "c", "d"}},
      {R"(C:\dir\"x" y)", {R"(C:\dir\"x")", "y"}},
      {R"("C:\dir\" y)", {R"(C:\dir\)", "y"}},
      // Arguments: the 2n / 2n+1 backslash rules.
      {R"(p a\\\b d"e f"g h)", {"p", R"(a\\\b)", "de fg", "h"}},
      {R"(p a\\\"b c d)", {"p", R"(a\"b)", "c", "d"}},
      {R"(p a\\\\"b c" d e)", {"p", R"(a\\b c)", "d", "e"}},
      {R"(p "a\\")", {"p", R"(a\)"}},
      {R"(p \\server\share)", {"p", R"(\\server\share)"}},
      // "" inside quotes is a literal quote that also leaves the quoted part.
      {R"(p a"b"" c d)", {"p", R"(ab")", "c", "d"}},
      {R"(p "" x)", {"p", "", "x"}},
      {R"(p """")", {"p", R"(")"}},
      {"p", {"p"}},
      {"", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(SplitCommandLine(c.line), c.argv) << c.line;
}

TEST(SplitCommandLine, UnbalancedQuotesRunToTheEndAndAreReported) {
  EXPECT_EQ(SplitCommandLine(R"(p "a b)"), (Args{"p", "a b"}));
  EXPECT_EQ(SplitCommandLine(R"("C:\a b)"), (Args{R"(C:\a b)"}));
  // Splitting accepts an unclosed quote and returns the same arguments as the closed form, so a
  // caller needs this second call to notice it.
  for (const char* bad : {R"(p "a b)", R"("C:\a b)", R"(p "x" "y)", "\""})
    EXPECT_TRUE(HasUnbalancedQuote(bad)) << bad;
  // An escaped quote does not count: a\"b holds a single quote character and is still balanced.
  for (const char* good : {R"(p "a b")", R"(p a\"b)", R"("x y" "")", "p", ""})
    EXPECT_FALSE(HasUnbalancedQuote(good)) << good;
}

TEST(QuoteArg, LeavesPlainArgumentsAlone) {
  EXPECT_EQ(QuoteArg("apacheqx"), "apacheqx");
  // Without added quotes the trailing backslash stands before no quote and stays single.
  EXPECT_EQ(QuoteArg(R"(C:\dir\)"), R"(C:\dir\)");
  EXPECT_EQ(QuoteArg("a b"), R"("a b")");
  // Here the backslash would meet the closing quote and escape it, so it is doubled: two
  // backslashes and a quote split back to one backslash and the end of the quoted part.
  EXPECT_EQ(QuoteArg(R"(C:\my dir\)"), R"("C:\my dir\\")");
  EXPECT_EQ(QuoteArg(""), R"("")");
}

TEST(QuoteArg, RoundTripsThroughTheSplitter) {
  const std::string awkward[] = {
      "",
      " ",
      "a b",
      "tab\there",
      "new\nline",
      "\"",
      "\"\"",
      "say \"hi\"",
      "\\",
      "\\\\",
      "trailing\\",
      "trailing space\\",
      "C:\\Program Files\\",
      "back\\\"quote",
      "back\\\\\"quote",
      "\\\"",
      "a\\\\b c",
      "--password=p@ss w\"rd\\",
      "\xE4\xB8\xAD\xE6\x96\x87 \xE8\xB7\xAF\xE5\xBE\x84",  // 中文 路径
      "\xC3\xA9t\xC3\xA9\\\"",
      "  lead and trail  ",
      "'single' quotes",
      "%PATH% & | < > ^",
  };
  for (const auto& a : awkward) {
    // The leading prog keeps the argument out of the program token, where backslashes are plain
    // and escapes would not be undone.
    EXPECT_EQ(SplitCommandLine("prog " + QuoteArg(a)), (Args{"prog", a})) << a;
    EXPECT_FALSE(HasUnbalancedQuote("prog " + QuoteArg(a))) << a;
  }
  // All of them at once, so one argument's quoting cannot spill into the next.
  Args all{"C:\\Program Files\\prog.exe"};
  for (const auto& a : awkward) all.push_back(a);
  EXPECT_EQ(SplitCommandLine(JoinCommandLine(all)), all);
}

}  // namespace
}  // namespace qx
