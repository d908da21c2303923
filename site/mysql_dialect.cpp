/*
 * Holds the text side of a password change: it reads a version string, chooses the statement
 * dialect and character set from it, builds the SQL, and parses the account list the client
 * prints. Nothing here runs a command. DialectForVersion and ClientCharacterSet share
 * ReadServerVersion, so they agree on which server they face. AccountRowsQuery and
 * ParseAccountRows belong together: the parser expects the quoted user and host that the query
 * returns, and its pairs supply the arguments of AlterUserStatement.
 */
#include "site/mysql_dialect.h"

#include <array>
#include <cctype>

#include "base/digits.h"

namespace qx {

namespace {

// Up to three dot-separated numbers starting at the first digit from `from`;
// `end` receives the position after them.
std::array<int, 3> ParseVersion(const std::string& s, size_t from, size_t* end, bool* found) {
  // Parts the text does not give stay 0, so "10.4" compares as 10.4.0.
  std::array<int, 3> v{0, 0, 0};
  size_t i = from;
  while (i < s.size() && !IsDigit(s[i])) ++i;
  *found = i < s.size();
  for (int part = 0; part < 3 && i < s.size() && IsDigit(s[i]); ++part) {
    int n = 0;
    while (i < s.size() && IsDigit(s[i])) {
      // Stops growing at six digits, so a long run of digits cannot overflow; the remaining digits
      // are still consumed.
      if (n < 100000) n = n * 10 + (s[i] - '0');
      ++i;
    }
    v[part] = n;
    // A dot counts only when a digit follows. In "8.0-rc" parsing stops at the dash, and that
    // position is what the caller gets as end.
    if (part < 2 && i + 1 < s.size() && s[i] == '.' && IsDigit(s[i + 1]))
      ++i;
    else
      break;
  }
  *end = i;
  return v;
}

bool ContainsNoCase(const std::string& text, const std::string& word) {
  for (size_t i = 0; i + word.size() <= text.size(); ++i) {
    size_t k = 0;
    while (k < word.size() && std::tolower(static_cast<unsigned char>(text[i + k])) ==
                                  std::tolower(static_cast<unsigned char>(word[k])))
      ++k;
    if (k == word.size()) return true;
  }
  return false;
}

// The client's batch output writes \t, \n, \\ and \0 for those characters.
std::string UndoBatchEscapes(const std::string& field) {
  std::string out;
  for (size_t i = 0; i < field.size(); ++i) {
    if (field[i] == '\\' && i + 1 < field.size()) {
      const char n = field[++i];
      // Any other escaped character stands for itself, which turns a doubled backslash into one.
      out += n == 't' ? '\t' : n == 'n' ? '\n' : n == '0' ? '\0' : n;
    } else {
      out += field[i];
    }
  }
  return out;
}

struct ServerVersion {
  bool found = false, maria = false;
  std::array<int, 3> v{0, 0, 0};
  // Arrays compare from the first element on, so 10.1.48 is below 10.2.0 although its patch number
  // is higher.
  bool AtLeast(int major, int minor, int patch) const {
    return v >= std::array<int, 3>{major, minor, patch};
  }
};

// Starts after "Ver " when present, so digits earlier in the text are passed over. For
// "5.5.5-10.4.12-MariaDB" the first parse gives 5.5.5 and stops at the dash; the second, from the
// next character, gives 10.4.12.
ServerVersion ReadServerVersion(const std::string& versionText) {
  ServerVersion r;
  r.maria = ContainsNoCase(versionText, "MariaDB");
  const size_t ver = versionText.find("Ver ");
  size_t end = 0;
  r.v = ParseVersion(versionText, ver == std::string::npos ? 0 : ver + 4, &end, &r.found);
  // Some MariaDB builds announce themselves as "5.5.5-10.x.y-MariaDB".
  if (r.found && r.maria && r.v == std::array<int, 3>{5, 5, 5} && end < versionText.size() &&
      versionText[end] == '-')
    r.v = ParseVersion(versionText, end + 1, &end, &r.found);
  return r;
}

}  // namespace

PasswordDialect DialectForVersion(const std::string& versionText) {
  const ServerVersion s = ReadServerVersion(versionText);
  if (!s.found) return PasswordDialect::Unknown;
  // The two families number their releases separately: MariaDB 10.1.48 is Old, though measured
  // against the MySQL limit of 5.7.6 it would pass as New.
  const bool newer = s.maria ? s.AtLeast(10, 2, 0) : s.AtLeast(5, 7, 6);
  return newer ? PasswordDialect::New : PasswordDialect::Old;
}

// Turns a'b\c into 'a''b\\c'. Doubling the backslash is right only in a session that reads
// backslashes as escapes; with NO_BACKSLASH_ESCAPES on, the server would store two.
std::string SqlStringLiteral(const std::string& text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'')
      out += "''";
    else if (c == '\\')
      out += "\\\\";
    else
      out += c;
  }
  return out + "'";
}

// Servers below these limits do not know utf8mb4, so they get utf8. An unreadable version is
// treated as a recent server.
std::string ClientCharacterSet(const std::string& versionText) {
  const ServerVersion s = ReadServerVersion(versionText);
  if (!s.found) return "utf8mb4";
  return (s.maria ? s.AtLeast(5, 5, 0) : s.AtLeast(5, 5, 3)) ? "utf8mb4" : "utf8";
}

// Matches on the user alone, so one statement covers that user's rows for every host. Being a
// plain table update, it needs a privilege flush to take effect.
std::string OldPasswordStatement(const std::string& user, const std::string& password) {
  return "UPDATE mysql.user SET password=PASSWORD(" + SqlStringLiteral(password) +
         ") WHERE user=" + SqlStringLiteral(user) + ";";
}

// User and host are quoted separately, as in 'root'@'localhost'; one quoted string around both
// would name a different account.
std::string AlterUserStatement(const std::string& user, const std::string& host,
                               const std::string& password) {
  return "ALTER USER " + SqlStringLiteral(user) + "@" + SqlStringLiteral(host) + " IDENTIFIED BY " +
         SqlStringLiteral(password) + ";";
}

std::string AccountRowsQuery() {
  // The view has a row per account and privilege, so DISTINCT is needed to get each account once.
  return "SELECT DISTINCT GRANTEE FROM information_schema.USER_PRIVILEGES;";
}

namespace {
// A quoted part of a grantee at `pos` ('' stands for a quote); moves past it.
bool GranteePart(const std::string& s, size_t& pos, std::string& out) {
  // On failure pos stays where it was; on success it stands just after the closing quote, where
  // the caller looks for the @ sign.
  if (pos >= s.size() || s[pos] != '\'') return false;
  out.clear();
  for (size_t i = pos + 1; i < s.size(); ++i) {
    if (s[i] != '\'') {
      out += s[i];
    } else if (i + 1 < s.size() && s[i + 1] == '\'') {
      out += '\'';
      ++i;
    } else {
      pos = i + 1;
      return true;
    }
  }
  return false;
}

// Undoes the two layers in reverse order, batch escapes before quotes. The whole line must be used
// up, so an error message that merely quotes an account is no row.
bool ParseGrantee(const std::string& line, std::string& user, std::string& host) {
  const std::string text = UndoBatchEscapes(line);
  size_t pos = 0;
  if (!GranteePart(text, pos, user) || pos >= text.size() || text[pos] != '@') return false;
  ++pos;
  return GranteePart(text, pos, host) && pos == text.size();
}
}  // namespace

bool IsAccountRow(const std::string& line) {
  std::string user, host;
  return ParseGrantee(line, user, host);
}

// Skips lines that are no account and users other than the two, compared case-sensitively. Root's
// rows come first whatever order the server used, and the caller sends its statements in this
// order.
std::vector<std::pair<std::string, std::string>> ParseAccountRows(
    const std::vector<std::string>& lines) {
  std::vector<std::pair<std::string, std::string>> root, others;
  for (const auto& line : lines) {
    std::string user, host;
    if (!ParseGrantee(line, user, host)) continue;
    if (user == "root")
      root.emplace_back(std::move(user), std::move(host));
    else if (user == "quorix")
      others.emplace_back(std::move(user), std::move(host));
  }
  root.insert(root.end(), others.begin(), others.end());
  return root;
}

}  // namespace qx
