#include "base/secret_mask.h"

#include <gtest/gtest.h>

namespace qx {
namespace {

TEST(MaskSecrets, TakesOutKnownSecretsHashesAndKeyedValues) {
  const std::vector<std::string> known{"Kx7pQ2mZ9aB", "dbSecret42", "quorix:Kx7pQ2mZ9aB"};
  struct SecretMaskCase {
    const char* what;
    std::string text;
    std::string masked;
  } cases[] = {
      {"a known secret anywhere", "PDO('root', 'dbSecret42') failed; again dbSecret42",
       "PDO('root', '********') failed; again ********"},
      {"Basic authentication's Base64 form", "Authorization: Basic cXVvcml4Okt4N3BRMm1aOWFC",
       "Authorization: Basic ********"},
      {"htpasswd's MD5 hash", "quorix:$apr1$abcd1234$Q5mHVb0v3hZKp8dm0mBVq/ tail",
       "quorix:******** tail"},
      {"bcrypt and SHA hashes",
       "$2y$05$abcdefghijklmnopqrstuuW5h9YbqM0kEfHN0fDzqgQwE5r1yVG6a and "
       "{SHA}W6ph5Mm5Pz8GgiULbPgzG37mj9g=",
       "******** and ********"},
      {"MySQL's native hash", "authentication_string *6BB4837EB74329105EE4568DDA7DC67ED2CA2AD9.",
       "authentication_string ********."},
      {"key = value", "password=hunter2 next", "password=******** next"},
      {"PHP array", "'db_pass' => 'hunter2',", "'db_pass' => '********',"},
      {"PHP define", "define('DB_PASSWORD', \"hunter2\");", "define('DB_PASSWORD', \"********\");"},
      {"command-line option", "mysql.exe --password=hunter2 -u root",
       "mysql.exe --password=******** -u root"},
      {"the product's password line", "$config->db->password    = 'hunter2';",
       "$config->db->password    = '********';"},
      {"SQL", "ALTER USER root IDENTIFIED BY 'hunter2';",
       "ALTER USER root IDENTIFIED BY '********';"},
      {"colon and quotes", "\"Password\": \"a b c\"", "\"Password\": \"********\""},
      {"MySQL's yes/no stays", "Access denied for user 'root'@'localhost' (using password: YES)",
       "Access denied for user 'root'@'localhost' (using password: YES)"},
      {"a sentence that mentions a password stays", "the password is weak", "the password is weak"},
      {"a short known secret is masked only after a key", "abc abc pwd=abc",
       "abc abc pwd=********"},
  };
  std::vector<std::string> withShort = known;
  withShort.push_back("abc");
  for (const auto& c : cases) EXPECT_EQ(MaskSecrets(c.text, withShort), c.masked) << c.what;
}

TEST(MaskSecrets, Base64MatchesTheStandard) {
  struct Base64Case {
    std::string in, out;
  } cases[] = {
      {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"quorix:pw", "cXVvcml4OnB3"}};
  for (const auto& c : cases) EXPECT_EQ(Base64(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace qx
