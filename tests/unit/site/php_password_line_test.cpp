#include "site/php_password_line.h"

#include <gtest/gtest.h>

namespace qx {
namespace php_password_line_test {

// What the support report reads of a password line, beside what the password
// sync reads: a line that assigns a password it cannot read leaves it unknown.
TEST(ReadAssignedPassword, ReadsWhatPhpTakesAsItStandsAndNothingElse) {
  struct Case {
    const char* line;
    bool assigns;
    std::optional<std::string> read;  // what the report reads
    std::optional<std::string> sync;  // what the password sync reads
  } cases[] = {
      {"$config->db->password    = 'Kx9#mQ2vL7pR';", true, "Kx9#mQ2vL7pR", "Kx9#mQ2vL7pR"},
      {"$config->db->password = \"Kx9#mQ2vL7pR\";", true, "Kx9#mQ2vL7pR", std::nullopt},
      {"$config->db->password = \"Kx9_mQ2\";", true, "Kx9_mQ2", "Kx9_mQ2"},
      {"$config->db->password = \"Kx9$suffix\";", true, std::nullopt, std::nullopt},
      {"$config->db->password = \"Kx9\\x41\";", true, std::nullopt, std::nullopt},
      {"$config->db->password = getenv('DB_PASSWORD');", true, std::nullopt, std::nullopt},
      {"$config->db->password = \"unterminated;", true, std::nullopt, std::nullopt},
      {"$config->db->user = 'root';", false, std::nullopt, std::nullopt},
      {"// see $config->db->password below", false, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(AssignsPassword(c.line), c.assigns) << c.line;
    EXPECT_EQ(ReadAssignedPassword(c.line), c.read) << c.line;
    EXPECT_EQ(ParsePasswordLine(c.line), c.sync) << c.line;
  }
}

}  // namespace php_password_line_test
}  // namespace qx
