#pragma once
// The secrets this installation knows, for masking what leaves the program
// (base/secret_mask.h): the support report, a start failure's explanation.
#include <string>
#include <vector>

#include "base/runtime.h"
#include "base/secret_mask.h"

namespace qx {

// The most of a file that holds a secret that is read: a product
// configuration or a password file is a few lines.
inline constexpr size_t kSecretFileLimit = 1u << 20;

struct InstallationSecrets {
  std::vector<KnownSecret> secrets;
  // The files that may hold a secret but could not be read ("<path>
  // (not a regular file)"): while any is here the secrets are not all known,
  // and a text that could hold one must not leave. A missing file holds none.
  std::vector<std::string> unread;
};

// The access password (with its account, as Basic authentication sends it),
// the database password of every product configuration file, and the hashes
// in the web server's password file (with no `what`: they need no note).
// Never throws.
InstallationSecrets KnownSecrets(const Runtime& rt);

}  // namespace qx
