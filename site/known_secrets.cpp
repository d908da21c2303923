#include "site/known_secrets.h"

#include <exception>

#include "base/user_config_store.h"
#include "config/user_settings.h"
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

// The access password as the settings file holds it: the records may hold
// another one or none (a file that did not parse, a password too long for the
// password file, both left for defaults until the next save), while the file
// and the logs still carry it. A file that does not parse, or names the
// password with something that is no text, holds a password nobody can mask.
void AccessPasswordInSettings(const Records& r, InstallationSecrets& found) {
  const std::vector<std::string> lines = SecretFileLines(r.os.UserConfigFile, found);
  std::string text;
  for (const auto& line : lines) text += line + "\n";
  if (text.empty()) return;
  UserConfigStore store;
  if (!ParseUserConfigText(text, store)) {
    found.unread.push_back(r.os.UserConfigFile + " (not valid JSON: its passwords are unknown)");
    return;
  }
  const auto password = store.doc.find("ApacheAuthPassword");
  if (password == store.doc.end() || password->is_null()) return;
  if (!password->is_string()) {
    found.unread.push_back(r.os.UserConfigFile + " (ApacheAuthPassword is no text)");
    return;
  }
  const std::string& value = password->get_ref<const std::string&>();
  if (value.empty() || value == r.userConfig.ApacheAuthPassword) return;
  const auto account = store.doc.find("ApacheAuthAccount");
  found.secrets.push_back({value,
                           account != store.doc.end() && account->is_string()
                               ? account->get<std::string>()
                               : r.userConfig.ApacheAuthAccount,
                           "the access password in " + r.os.UserConfigFile});
}

}  // namespace

InstallationSecrets KnownSecrets(const Runtime& rt) {
  InstallationSecrets found;
  try {
    const Records& r = rt.records();
    const std::string& access = r.userConfig.ApacheAuthPassword;
    if (!access.empty()) {
      found.secrets.push_back({access, r.userConfig.ApacheAuthAccount, "the access password"});
    }
    AccessPasswordInSettings(r, found);
    for (const ProductSystemConfig* p :
         {&r.product, &r.quorixProduct, &r.pomerelProduct, &r.tavolineProduct}) {
      for (const std::string* file : {&p->MyConfigFile, &p->ProMyConfigFile}) {
        for (const auto& line : SecretFileLines(*file, found)) {
          if (auto password = ReadAssignedPassword(line)) {
            found.secrets.push_back({*password, "", "the database password in " + *file});
          } else if (AssignsPassword(line)) {
            found.unread.push_back(*file + " (its database password line cannot be read)");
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
