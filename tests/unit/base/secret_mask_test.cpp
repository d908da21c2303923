#include "base/secret_mask.h"

#include <gtest/gtest.h>

namespace qx {
namespace secret_mask_test {

// Its quotes, slash and '&' come out differently in every encoding.
const char kStrong[] = "Tr0ub4dor&3x'yz/Q\"!";
const char kDb[] = "Kx7pQ2mZ9aB";
// A tilde, a blank and a character beyond ASCII: the forms that differ in them.
const char kWide[] = "Zq8~mN 4\xC3\xBC#xR";

// The first kSecretPiece-long piece of `form` that is in text. The forms are
// written out here, not taken from the masker: a form it forgets must fail.
std::string SurvivingPiece(const std::string& text, const std::string& form) {
  for (size_t at = 0; at + kSecretPiece <= form.size(); ++at) {
    if (text.find(form.substr(at, kSecretPiece)) != std::string::npos) {
      return form.substr(at, kSecretPiece);
    }
  }
  return {};
}

TEST(MaskSecrets, NoPieceOfAKnownSecretSurvivesInAnyForm) {
  const KnownSecret access{kStrong, "quorix", "the access password"};
  const KnownSecret db{kDb, "", "the database password"};
  const KnownSecret wide{kWide, "", "the database password"};
  const std::string s = kStrong;
  struct Case {
    const char* what;
    std::string form;  // the secret as the text carries it
    std::string before, after;
  } cases[] = {
      {"raw", s, "PDO('root', '", "') failed"},
      {"URL-encoded", "Tr0ub4dor%263x%27yz%2FQ%22%21", "mysql://root:", "@127.0.0.1/quorix"},
      {"URL-encoded, lower-case hex", "Tr0ub4dor%263x%27yz%2fQ%22%21", "?u=root&p=", ""},
      {"form-encoded", "Tr0ub4dor%263x%27yz%2FQ%22%21", "p=", "+"},
      {"URL-encoded twice", "Tr0ub4dor%25263x%2527yz%252FQ%2522%2521", "next=%3Fp%3D", "&x"},
      {"SQL-escaped", "Tr0ub4dor&3x''yz/Q\"!", "query: '", "' failed"},
      {"SQL-escaped with backslashes", "Tr0ub4dor&3x\\'yz/Q\\\"!", "query: '", "' failed"},
      {"JSON-escaped", "Tr0ub4dor&3x'yz/Q\\\"!", "{\"x\":\"", "\"}"},
      {"JSON-escaped as PHP writes it", "Tr0ub4dor&3x'yz\\/Q\\\"!", "[\"", "\"]"},
      {"HTML-escaped as PHP writes it", "Tr0ub4dor&amp;3x&#039;yz/Q&quot;!", "<input value=\"",
       "\">"},
      {"HTML-escaped, apostrophe as &#39;", "Tr0ub4dor&amp;3x&#39;yz/Q&quot;!", "<td>", "</td>"},
      {"HTML-escaped, apostrophe as &#x27;", "Tr0ub4dor&amp;3x&#x27;yz/Q&quot;!", "<td>", "</td>"},
      {"HTML-escaped, apostrophe as &apos;", "Tr0ub4dor&amp;3x&apos;yz/Q&quot;!", "<td>", "</td>"},
      {"HTML-escaped, apostrophe kept", "Tr0ub4dor&amp;3x'yz/Q&quot;!", "<td>", "</td>"},
      {"the web server's log escaping", "Tr0ub4dor&3x'yz/Q\\\"!", "[client ::1] \"", "\""},
      {"Base64 of the password", "VHIwdWI0ZG9yJjN4J3l6L1EiIQ==", "token ", " end"},
      {"Base64 of account:password",
       "cXVvcml4OlRyMHViNGRvciYzeCd5ei9RIiE=", "Authorization: Basic ", ""},
      {"Base64 without its header", "cXVvcml4OlRyMHViNGRvciYzeCd5ei9RIiE=", "seen ", "."},
      {"PHP's cut stack-trace argument", "Tr0ub4dor&3x'y", "#0 PDO->__construct('root', '",
       "...')"},
      {"a cut at the end of a line", "Tr0ub4dor&3", "Access denied, tried ", ""},
      {"the end of a secret at a line's start", "b4dor&3x'yz/Q\"!", "", " (errno 1045)"},
      {"two secrets side by side", s + kDb, "", ""},
      {"a secret at the very end", kDb, "x", ""},
      {"Base64 of the other", "S3g3cFEybVo5YUI=", "", ""},
      {"PHP's urlencode: ~ as %7E, blank as +", "Zq8%7EmN+4%C3%BC%23xR", "pw=", "&x=1"},
      {"blanks as + and the rest as it is", "Zq8~mN+4\xC3\xBC#xR", "pw=", "&x=1"},
      {"non-ASCII as the web server logs it", "Zq8~mN 4\\xc3\\xbc#xR", "user \"", "\" unknown"},
      {"non-ASCII as PHP's JSON writes it", "Zq8~mN 4\\u00fc#xR", "{\"p\":\"", "\"}"},
      {"a lower-case URL of a wide one", "Zq8~mN%204%c3%bc%23xR", "?p=", ""},
      {"a wide one URL-encoded twice", "Zq8~mN%25204%25C3%25BC%2523xR", "?next=", ""},
  };
  const SecretMasker masker({access, db, wide});
  for (const auto& c : cases) {
    const std::string masked = masker.Mask(c.before + c.form + c.after);
    EXPECT_EQ(SurvivingPiece(masked, c.form), "") << c.what << ": " << masked;
    EXPECT_NE(masked.find(kSecretMask), std::string::npos) << c.what << ": " << masked;
  }
  // The text around a secret stays.
  EXPECT_EQ(masker.Mask("PDO('root', '" + s + "') failed"), "PDO('root', '********') failed");
  EXPECT_EQ(masker.Mask("#0 PDO->__construct('root', 'Tr0ub4dor&3x'y...')"),
            "#0 PDO->__construct('root', '********...')");
  EXPECT_EQ(masker.Mask("p=Tr0ub4dor%263x%27yz%2fQ%22%21&next=1"), "p=********&next=1");
}

// The report prints the account, and whoever sends Basic credentials chooses
// the user names the web server's log carries. Were every piece of
// Base64("account:password") masked, names made of seven characters the
// prober knows and one guess would come back masked for the right guess only,
// one character of the password's Base64 a report.
TEST(MaskSecrets, NoLoggedNameTellsACharacterOfTheAccessPassword) {
  const std::string password = "Kx9mQ2vL7pR";
  const SecretMasker masker({{password, "quorix", "the access password"}});
  const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  auto line = [](const std::string& name) {
    return "[auth_basic:error] [client 203.0.113.9] AH01618: user " + name + " not found: /";
  };
  // What "quorix:" alone decides of Base64("quorix:Kx9mQ2vL7pR").
  std::string known = "cXVvcml4O";
  for (;;) {
    std::string masked;
    for (char guess : alphabet) {
      const std::string name = known.substr(known.size() - 7) + guess;
      if (masker.Mask(line(name)) != line(name)) masked += guess;
    }
    if (masked.size() != 1) break;
    known += masked;
  }
  EXPECT_EQ(known, "cXVvcml4O") << "learnt from the masks";
  // The credentials themselves are masked all the same: whole, and cut after
  // the account's characters.
  const std::string credentials = "cXVvcml4Okt4OW1RMnZMN3BS";
  EXPECT_EQ(masker.Mask("seen " + credentials + " twice"), "seen ******** twice");
  EXPECT_EQ(SurvivingPiece(masker.Mask("cut " + credentials.substr(0, 20) + "..."),
                           credentials.substr(12, 8)),
            "");
}

// A strong password with a piece that reads as a word or a number is masked
// all the same: only that piece is left out of the pieces masked wherever
// they stand, and the pieces around it cover it.
TEST(MaskSecrets, AStrongPasswordWithAWordOrNumberInItIsMaskedWhole) {
  for (const std::string secret : {
           "3f9a0c4123456789b7e2d5c8a1f6e4d0",  // openssl rand -hex 16
           "q7wxkzbtrmp4vn2c8hd9",              // 20 of [a-z0-9]
           "Xm3Kitchen9#Lp",                    // a capitalised word inside
           "kQ7!river horse@2Zt",               // words between symbols
       }) {
    EXPECT_FALSE(IsWeakSecret(secret)) << secret;
    const SecretMasker masker({{secret, "", "the database password"}});
    EXPECT_EQ(masker.Mask("pw " + secret + " end"), "pw ******** end") << secret;
    // Cut at either end, no piece of it is left (the edge of a cut copy that
    // reads as a word may stay, being shorter than a piece).
    for (const std::string& cut :
         {"pw " + secret.substr(0, secret.size() - 3) + "...", secret.substr(3) + " end"}) {
      EXPECT_EQ(SurvivingPiece(masker.Mask(cut), secret), "") << cut;
    }
  }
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
      {"MariaDB's client", "mariadb -u root -phunter2 -e 'select 1'",
       "mariadb -u root -p******** -e 'select 1'"},
      {"MariaDB's admin", "mariadb-admin.exe -uroot -phunter2 status",
       "mariadb-admin.exe -uroot -p******** status"},
      {"mysqladmin's short option", "mysqladmin -uroot -phunter2 ping",
       "mysqladmin -uroot -p******** ping"},
      {"mysqldump's short option", "mysqldump -uroot -p'hunter 2' quorix > q.sql",
       "mysqldump -uroot -p'********' quorix > q.sql"},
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
      {"JSON inside a JSON string", "{\"body\":\"{\\\"password\\\":\\\"a b,c\\\"}\"}",
       "{\"body\":\"{\\\"password\\\":\\\"********\\\"}\"}"},
      {"JSON inside a JSON string, a quote in the value",
       "{\\\"pass\\\":\\\"a\\\\\\\"b c\\\",\\\"u\\\":1}",
       "{\\\"pass\\\":\\\"********\\\",\\\"u\\\":1}"},
      {"PHP's serialize", "a:2:{s:4:\"user\";s:4:\"root\";s:8:\"password\";s:8:\"a\";b c;d\";}",
       "a:2:{s:4:\"user\";s:4:\"root\";s:8:\"password\";s:8:\"********\";}"},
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

  // Weak is what a person calls weak: short, a common word, digits. A strong
  // password with a word or a number in it is not.
  struct WeakCase {
    const char* secret;
    bool weak;
  } secrets[] = {
      {"admin", true},
      {"Ab3$xyz", true},  // shorter than a piece
      {"administrator", true},
      {"Password2024!", true},
      {"P@ssw0rd", true},
      {"#Adm1n2026", true},
      {"20261215", true},
      {"abcdefgh", true},
      {"rootroot", true},
      {"密码密码密码", true},
      {kStrong, false},
      {kDb, false},
      {kWide, false},
      {"xPassWord9!", false},
      {"Kx9#mQ2vL7pR", false},
      {"Xkqwmzrtb4P", false},  // the shape of the access password the start-up generates
      {"3f9a0c4123456789b7e2d5c8a1f6e4d0", false},
      {"q7wxkzbtrmp4vn2c8hd9", false},
      {"correct horse battery staple", false},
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
