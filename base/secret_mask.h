#pragma once
// Taking secrets out of a text that leaves the program (a support report a
// user pastes into a forum): the passwords the installation knows, wherever
// they appear, the common password-hash forms, and any value written after a
// password-like key.
#include <string>
#include <vector>

namespace qx {

inline constexpr char kSecretMask[] = "********";

// A known secret shorter than this is masked only where a key names it: a
// one-letter password would otherwise mask that letter all over the text.
inline constexpr size_t kMinLiteralSecret = 4;

// Masks, in this order:
//  - every occurrence of each known secret, and of its Base64 form as HTTP
//    Basic authentication sends it ("account:password" is given as a secret
//    of its own by the caller when it matters);
//  - password hashes: "$apr1$…", "$2y$…" (and $2a$, $2b$, $1$, $5$, $6$,
//    "$A$" of MySQL 8), "{SHA}…", and MySQL's "*" followed by 40 hex digits;
//  - the value after a key whose name holds "pass", "pwd" or "secret"
//    ("password=…", "'db_pass' => '…'", "--password=…", "$cfg->db->password
//    = '…';", "IDENTIFIED BY '…'"), except MySQL's "using password: YES/NO".
std::string MaskSecrets(const std::string& text, const std::vector<std::string>& knownSecrets);

// Standard Base64 with padding.
std::string Base64(const std::string& bytes);

}  // namespace qx
