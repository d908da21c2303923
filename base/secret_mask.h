#pragma once
// Taking secrets out of a text that leaves the program (a support report a
// user pastes into a forum, a start failure's explanation): the passwords the
// installation knows, in every form a log carries them, the common
// password-hash forms, and any value written where a password stands.
//
// Mask first, cut after: a cut can split a secret, and what is left of it no
// longer matches whole.
#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

namespace qx {

inline constexpr char kSecretMask[] = "********";

// The shortest run of a known secret masked wherever it stands: a cut copy
// ("Tr0ub4dor&3xyzQ...", a line cut at its end) leaves a run at least this
// long, and a run this long of a secret that passes IsWeakSecret is no
// ordinary text.
inline constexpr size_t kSecretPiece = 8;
// A weak secret is still masked where one of its encoded forms stands whole
// when that form is at least this long (the Base64 of "account:password"):
// no ordinary text holds it.
inline constexpr size_t kWholeFormMinimum = 16;

struct KnownSecret {
  std::string value;
  // Basic authentication sends "account:value" in Base64; empty for others.
  std::string account;
  // What it is, for the report's note when it is weak ("the access password").
  std::string what;
};

// True when masking the secret wherever it appears would give it away or mask
// ordinary text: shorter than kSecretPiece, or holding a run of kSecretPiece
// bytes that reads as ordinary text (a word in one case or capitalised, a
// number, words between blanks or punctuation; any byte beyond ASCII counts
// as a letter of a word, since the panel's own lines are Chinese).
bool IsWeakSecret(const std::string& secret);

// The forms a log carries a secret in: as it is, URL-encoded (upper- and
// lower-case hex, "+" for a blank), SQL-escaped ('' and backslashes),
// JSON-escaped (plain, with "\/", and as PHP writes it: "\/" and non-ASCII as
// \uXXXX), Base64, and the Base64 of "account:value" when an account is given.
std::vector<std::string> SecretForms(const KnownSecret& secret);

class SecretMasker {
 public:
  explicit SecretMasker(const std::vector<KnownSecret>& known);

  // Masks, in this order:
  //  - every run of kSecretPiece or more bytes that is a piece of any form of
  //    a known secret that is not weak (so a cut or truncated copy goes too);
  //  - each form of a weak secret that is at least kWholeFormMinimum long,
  //    where it stands whole;
  //  - password hashes: "$apr1$…", "$2y$…" (and $2a$, $2b$, $1$, $5$, $6$,
  //    "$A$" of MySQL 8), "{SHA}…", and MySQL's "*" followed by 40 hex digits;
  //  - a value where a password stands: after a key whose name holds "pass",
  //    "pwd", "secret" or the panel's Chinese for it ("password=…", "密码:…", "'db_pass' => '…'",
  //    "--password …", "PASSWORD('…')", "<password>…</password>"), after "IDENTIFIED [WITH plugin]
  //    BY|AS", mysql's "-p…", mysqladmin's "password …", the password of
  //    "scheme://user:password@host" and an "Authorization:" header's credentials; MySQL's "using
  //    password: YES/NO" stays.
  std::string Mask(const std::string& text) const;

 private:
  std::string MaskPieces(const std::string& text) const;
  std::string MaskAllPieces(std::string text) const;

  std::unordered_set<uint64_t> pieces_;
  std::vector<std::string> wholeForms_;
};

// One-off masking: SecretMasker(known).Mask(text).
std::string MaskSecrets(const std::string& text, const std::vector<KnownSecret>& known);

// Standard Base64 with padding.
std::string Base64(const std::string& bytes);

}  // namespace qx
