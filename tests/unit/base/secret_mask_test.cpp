#include "base/secret_mask.h"

#include <gtest/gtest.h>

namespace qx {
namespace secret_mask_test {

// Its quotes, slash and '&' come out differently in every encoding.
const char kStrong[] = "Tr0ub4dor&3x'yz/Q\"!";
const char kDb[] = "Kx7pQ2mZ9aB";

// Whether any kSecretPiece-long piece of any form of the secret is in text.
std::string SurvivingPiece(const std::string& text, const KnownSecret& secret) {
  for (const std::string& form : SecretForms(secret)) {
    for (size_t at = 0; at + kSecretPiece <= form.size(); ++at) {
      const std::string piece = form.substr(at, kSecretPiece);
      if (text.find(piece) != std::string::npos) return piece;
    }
  }
  return {};
}

TEST(MaskSecrets, NoPieceOfAKnownSecretSurvivesInAnyForm) {
  const KnownSecret access{kStrong, "quorix", "the access password"};
  const KnownSecret db{kDb, "", "the database password"};
  const std::string s = kStrong;
  struct Case {
    const char* what;
    std::string text;
  } cases[] = {
      {"raw", "PDO('root', '" + s + "') failed"},
      {"URL-encoded", "mysql://root:Tr0ub4dor%263x%27yz%2FQ%22%21@127.0.0.1/quorix"},
      {"URL-encoded, lower-case hex", "?u=root&p=Tr0ub4dor%263x%27yz%2fQ%22%21"},
      {"form-encoded", "p=Tr0ub4dor%263x%27yz%2FQ%22%21+"},
      {"SQL-escaped", "query: 'Tr0ub4dor&3x''yz/Q\"!' failed"},
      {"SQL-escaped with backslashes", "query: 'Tr0ub4dor&3x\\'yz/Q\\\"!' failed"},
      {"JSON-escaped", "{\"x\":\"Tr0ub4dor&3x'yz/Q\\\"!\"}"},
      {"JSON-escaped as PHP writes it", "[\"Tr0ub4dor&3x'yz\\/Q\\\"!\"]"},
      {"Base64 of the password", "token " + Base64(s) + " end"},
      {"Base64 of account:password", "Authorization: Basic " + Base64("quorix:" + s)},
      {"Base64 without its header", "seen " + Base64("quorix:" + s) + "."},
      {"PHP's cut stack-trace argument", "#0 PDO->__construct('root', 'Tr0ub4dor&3x'y...')"},
      {"a cut at the end of a line", "Access denied, tried Tr0ub4dor&3"},
      {"the end of a secret at a line's start", "b4dor&3x'yz/Q\"! (errno 1045)"},
      {"two secrets side by side", s + kDb},
      {"a secret at the very end", std::string("x") + kDb},
  };
  const SecretMasker masker({access, db});
  for (const auto& c : cases) {
    const std::string masked = masker.Mask(c.text);
    EXPECT_EQ(SurvivingPiece(masked, access), "") << c.what << ": " << masked;
    EXPECT_EQ(SurvivingPiece(masked, db), "") << c.what << ": " << masked;
    EXPECT_NE(masked.find(kSecretMask), std::string::npos) << c.what << ": " << masked;
  }
  // The text around a secret stays.
  EXPECT_EQ(masker.Mask("PDO('root', '" + s + "') failed"), "PDO('root', '********') failed");
  EXPECT_EQ(masker.Mask("#0 PDO->__construct('root', 'Tr0ub4dor&3x'y...')"),
            "#0 PDO->__construct('root', '********...')");
}

TEST(MaskSecrets, TakesOutAValueWhereAPasswordStands) {
  struct Case {
    const char* what;
    std::string text;
    std::string masked;
  } cases[] = {
      {"key = value", "password=hunter2", "password=********"},
      {"PHP array", "'db_pass' => 'hunter2',", "'db_pass' => '********',"},
      {"PHP define", "define('DB_PASSWORD', \"hunter2\");", "define('DB_PASSWORD', \"********\");"},
      {"command-line option", "mysql.exe --password=hunter2 -u root",
       "mysql.exe --password=******** -u root"},
      {"option and value apart", "mysql.exe --password hunter2 -u root",
       "mysql.exe --password ******** -u root"},
      {"mysql's short option", "mysql.exe -uroot -phunter2 quorix",
       "mysql.exe -uroot -p******** quorix"},
      {"mysqladmin's password command", "mysqladmin -u root password \"new secret\"",
       "mysqladmin -u root password \"********\""},
      {"the product's password line", "$config->db->password    = 'hunter2';",
       "$config->db->password    = '********';"},
      {"SQL", "ALTER USER root IDENTIFIED BY 'hunter2';",
       "ALTER USER root IDENTIFIED BY '********';"},
      {"SQL with two blanks", "ALTER USER root IDENTIFIED  BY 'hunter2';",
       "ALTER USER root IDENTIFIED  BY '********';"},
      {"SQL with a plugin", "CREATE USER u IDENTIFIED WITH mysql_native_password BY 'hunter2'",
       "CREATE USER u IDENTIFIED WITH mysql_native_password BY '********'"},
      {"old MySQL's PASSWORD()", "SET PASSWORD FOR root = PASSWORD('hunter2');",
       "SET PASSWORD FOR root = PASSWORD('********');"},
      {"SQL's doubled quote inside the value", "IDENTIFIED BY 'it''s a secret' x",
       "IDENTIFIED BY '********' x"},
      {"an unquoted value with blanks",
       "[ERROR] unknown variable 'password=correct horse battery staple'",
       "[ERROR] unknown variable 'password=********'"},
      {"an unquoted value before another setting", "user=root password=a b c host=db",
       "user=root password=******** host=db"},
      {"an address with a password", "dsn mysql://root:hunter2@127.0.0.1:3307/quorix",
       "dsn mysql://root:********@127.0.0.1:3307/quorix"},
      {"an address without one", "see http://example.com:8080/a@b",
       "see http://example.com:8080/a@b"},
      {"XML", "<db><password>hunter2</password></db>", "<db><password>********</password></db>"},
      {"colon and quotes", "\"Password\": \"a b c\"", "\"Password\": \"********\""},
      {"JSON with an escaped quote", "{\"password\":\"a\\\"b c\"}", "{\"password\":\"********\"}"},
      {"an Authorization header", "Authorization: Basic cXVvcml4OmFkbWlu",
       "Authorization: Basic ********"},
      {"htpasswd's MD5 hash", "quorix:$apr1$abcd1234$Q5mHVb0v3hZKp8dm0mBVq/ tail",
       "quorix:******** tail"},
      {"bcrypt and SHA hashes",
       "$2y$05$abcdefghijklmnopqrstuuW5h9YbqM0kEfHN0fDzqgQwE5r1yVG6a and "
       "{SHA}W6ph5Mm5Pz8GgiULbPgzG37mj9g=",
       "******** and ********"},
      {"MySQL's native hash", "authentication_string *6BB4837EB74329105EE4568DDA7DC67ED2CA2AD9.",
       "authentication_string ********."},
      {"MySQL's yes/no stays", "Access denied for user 'root'@'localhost' (using password: YES)",
       "Access denied for user 'root'@'localhost' (using password: YES)"},
      {"a sentence that mentions a password stays", "the password is weak", "the password is weak"},
      {"the web server's mismatch stays",
       "AH01617: user quorix: authentication failure for \"/\": Password Mismatch",
       "AH01617: user quorix: authentication failure for \"/\": Password Mismatch"},
      {"mkdir's -p stays", "mkdir -p /tmp/quorix", "mkdir -p /tmp/quorix"},
      {"the panel's access row", "用户名:quorix 密码:admin", "用户名:quorix 密码:********"},
      {"the panel's new password", "请记下新密码：a b", "请记下新密码：********"},
      {"the panel's words about a password stay", "数据库密码只更改了一部分：账号 root",
       "数据库密码只更改了一部分：账号 root"},
  };
  for (const auto& c : cases) EXPECT_EQ(MaskSecrets(c.text, {}), c.masked) << c.what;
}

TEST(MaskSecrets, AWeakSecretIsMaskedOnlyWhereASecretStands) {
  // "admin" and "mysql" are everywhere in a report: masking them wherever
  // they appear would mask ordinary words and point at the password.
  const std::vector<KnownSecret> weak{{"admin", "admin", "the access password"},
                                      {"mysql", "", "the database password"}};
  struct Case {
    const char* what;
    std::string text;
    std::string masked;
  } cases[] = {
      {"ordinary text stays", "access account: admin; mysql/bin/mysqld.exe",
       "access account: admin; mysql/bin/mysqld.exe"},
      {"after a key", "password=admin", "password=********"},
      {"in a command line", "mysql.exe -pmysql", "mysql.exe -p********"},
      {"Base64 of account:password, long enough to be no word", "seen YWRtaW46YWRtaW4= twice",
       "seen ******** twice"},
  };
  for (const auto& c : cases) EXPECT_EQ(MaskSecrets(c.text, weak), c.masked) << c.what;

  struct WeakCase {
    const char* secret;
    bool weak;
  } secrets[] = {
      {"admin", true},
      {"Ab3$xyz", true},  // shorter than a piece
      {"administrator", true},
      {"Password2024!", true},  // "Password" reads as a word
      {"20261215", true},
      {"correct horse battery staple", true},
      {"密码密码密码", true},
      {kStrong, false},
      {kDb, false},
      {"xPassWord9!", false},
  };
  for (const auto& c : secrets) EXPECT_EQ(IsWeakSecret(c.secret), c.weak) << c.secret;
}

TEST(MaskSecrets, Base64MatchesTheStandard) {
  struct Base64Case {
    std::string in, out;
  } cases[] = {
      {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"quorix:pw", "cXVvcml4OnB3"}};
  for (const auto& c : cases) EXPECT_EQ(Base64(c.in), c.out) << c.in;
}

}  // namespace secret_mask_test
}  // namespace qx
