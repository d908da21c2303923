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
#include <string_view>
#include <unordered_set>
#include <vector>

namespace qx {

inline constexpr char kSecretMask[] = "********";

// The shortest run of a known secret masked wherever it stands: a cut copy
// ("Tr0ub4dor&3xyzQ...", a line cut at its end) leaves a run at least this
// long. A run that reads as ordinary text (ReadsAsOrdinaryText) is left out.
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

// What a person would call weak, and what masking wherever it appears would
// point at or confuse with ordinary words: shorter than kSecretPiece, digits
// only, one unit repeated, a run ("abcdefgh"), or a common word ("password",
// "admin", "mysql"; "P@ssw0rd" spelt with digits and symbols) with nothing
// but digits and symbols around it.
bool IsWeakSecret(const std::string& secret);

// Whether a piece reads as ordinary text: words in one case or capitalised,
// numbers, words between blanks or punctuation (any byte beyond ASCII counts
// as a letter of a word, since the panel's own lines are Chinese). Such a
// piece of a secret is not masked wherever it stands.
bool ReadsAsOrdinaryText(std::string_view piece);

// The forms a log carries a secret in: as it is; URL-encoded (upper- and
// lower-case hex; "~" kept, or written "%7E" as PHP does, or "*" kept as an
// HTML form does; blanks as "%20" or "+"; and each of them encoded again), with
// only its blanks as "+"; HTML-escaped ("&amp;", "&quot;", the apostrophe
// as "&#039;", "&#39;", "&#x27;" or "&apos;"); SQL-escaped ('' and backslashes);
// JSON-escaped (plain, with "\/", and as PHP writes it: "\/" and non-ASCII as
// \uXXXX); as the web server's log escapes it (non-ASCII as \xhh); Base64,
// and the Base64 of "account:value" when an account is given.
std::vector<std::string> SecretForms(const KnownSecret& secret);

class SecretMasker {
 public:
  explicit SecretMasker(const std::vector<KnownSecret>& known);

  // Masks, in this order:
  //  - each form of a known secret where it stands whole (a weak secret's
  //    only when the form is at least kWholeFormMinimum long);
  //  - every run of kSecretPiece or more bytes that is a piece of any form of
  //    a secret that is not weak, but for the pieces that read as ordinary
  //    text and those of Base64("account:value") that hold a character of
  //    the account (so a cut or truncated copy goes too);
  //  - password hashes: "$apr1$…", "$2y$…" (and $2a$, $2b$, $1$, $5$, $6$,
  //    "$A$" of MySQL 8), "{SHA}…", and MySQL's "*" followed by 40 hex digits;
  //  - a value where a password stands: after a key whose name holds "pass",
  //    "pwd", "secret" or the panel's Chinese for it ("password=…", "密码:…", "'db_pass' => '…'",
  //    "--password …", "PASSWORD('…')", "<password>…</password>", "{\"password\":\"…\"}"
  //    inside a JSON string, PHP's serialized 's:8:"password";s:5:"…";'), after "IDENTIFIED
  //    [WITH plugin] BY|AS", the "-p…" of the MySQL and MariaDB clients, mysqladmin's
  //    "password …", the password of "scheme://user:password@host" and an "Authorization:"
  //    header's credentials; MySQL's "using password: YES/NO" stays.
  std::string Mask(const std::string& text) const;

  // The length of the longest form of a known secret: a text cut this far
  // after a place still holds a secret that begins there whole.
  size_t LongestForm() const { return longest_; }

 private:
  std::string MaskPieces(const std::string& text) const;
  std::string MaskWholeForms(std::string text) const;
  std::string MaskKnown(std::string text) const;

  std::unordered_set<uint64_t> pieces_;
  std::vector<std::string> wholeForms_;
  size_t longest_ = 0;
};

// One-off masking: SecretMasker(known).Mask(text).
std::string MaskSecrets(const std::string& text, const std::vector<KnownSecret>& known);

// Standard Base64 with padding.
std::string Base64(const std::string& bytes);

}  // namespace qx
