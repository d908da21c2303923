#include <gtest/gtest.h>

#include "base/format.h"

namespace qx {
namespace {

TEST(Format, DirectivesTakeArgumentsInOrderAndOddFormatsStayText) {
  struct Case {
    std::string fmt;
    std::string out;
  };
  // Arguments: "php", 8, "x%sy".
  const Case cases[] = {
      {"%s版本：%d", "php版本：8"},
      {"%d then %s", "php then 8"},            // text under %d prints as written
      {"%s %s %s", "php 8 x%sy"},              // directives inside arguments are not expanded
      {"%s %s %s %s %d", "php 8 x%sy %s %d"},  // too few arguments
      {"only %s", "only php"},                 // too many arguments
      {"100%% %x %5d %", "100% %x %5d %"},     // unknown directives and a trailing %
      {"", ""},
      {"%", "%"},
      {"%%s", "%s"},
  };
  for (const auto& c : cases) EXPECT_EQ(Format(c.fmt, {"php", 8, "x%sy"}), c.out) << c.fmt;
  EXPECT_EQ(Format("%s|%d", {}), "%s|%d");
  EXPECT_EQ(Format("%d", {-2147483647L - 1}), "-2147483648");
  EXPECT_EQ(Format("%s", {static_cast<const char*>(nullptr)}), "");
}

}  // namespace
}  // namespace qx
