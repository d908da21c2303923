#include "site/known_secrets.h"

#include <exception>

#include "platform/files.h"
#include "site/php_password_line.h"

namespace qx {

namespace {

// The lines of a file that may hold a secret; a refusal other than a missing
// file is noted, since the secret it holds stays unknown.
std::vector<std::string> SecretFileLines(const std::string& path, InstallationSecrets& found) {
  if (path.empty()) return {};
  RegularFileRead read = ReadRegularFile(path, kSecretFileLimit);
  if (read.outcome == ReadOutcome::kMissing) return {};
  if (read.outcome != ReadOutcome::kRead) {
    found.unread.push_back(path + " (" + DescribeReadOutcome(read.outcome, kSecretFileLimit) + ")");
    return {};
  }
  return SplitLines(std::move(read.bytes));
}

}  // namespace

InstallationSecrets KnownSecrets(const Runtime& rt) {
  InstallationSecrets found;
  try {
    const Records& r = rt.records();
    const std::string& access = r.userConfig.ApacheAuthPassword;
    if (!access.empty()) {
      found.secrets.push_back({access, r.userConfig.ApacheAuthAccount, "the access password"});
    } else if (!r.os.UserConfigFile.empty()) {
      // No password in the records: it is unknown only when the settings that
      // would name it are there but cannot be read.
      (void)SecretFileLines(r.os.UserConfigFile, found);
    }
    for (const ProductSystemConfig* p :
         {&r.product, &r.quorixProduct, &r.pomerelProduct, &r.tavolineProduct}) {
      for (const std::string* file : {&p->MyConfigFile, &p->ProMyConfigFile}) {
        for (const auto& line : SecretFileLines(*file, found)) {
          if (auto password = ParsePasswordLine(line)) {
            found.secrets.push_back({*password, "", "the database password in " + *file});
          }
        }
      }
    }
    // "account:hash" lines of the web server's password file.
    for (const auto& line : SecretFileLines(r.apache.AuthFile, found)) {
      const size_t colon = line.find(':');
      if (colon != std::string::npos && colon + 1 < line.size()) {
        // No note when weak: the hash patterns mask it wherever it stands.
        found.secrets.push_back({line.substr(colon + 1), "", ""});
      }
    }
  } catch (const std::exception& e) {
    found.unread.push_back(std::string("the known passwords (") + e.what() + ")");
  }
  return found;
}

}  // namespace qx
