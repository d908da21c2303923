#include "site/mysql_client.h"

#include <algorithm>
#include <cctype>

#include "base/panel.h"
#include "platform/commandline.h"
#include "platform/files.h"
#include "site/db_login.h"
#include "site/mysql_dialect.h"

namespace qx {

std::string OptionFileValue(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '"':
        out += "\\\"";
        break;
      case '\'':
        out += "\\'";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\b':
        out += "\\b";
        break;
      default:
        out += c;
    }
  }
  return out + "\"";
}

namespace {

// The session drops NO_BACKSLASH_ESCAPES, whatever the server's own mode, so
// that the backslashes SqlStringLiteral doubles are read as escapes. It holds
// no backslash itself, so it reads the same in either mode.
const char kSessionMode[] =
    "SET SESSION sql_mode=TRIM(BOTH ',' FROM REPLACE(CONCAT(',',@@SESSION.sql_mode,','),"
    "',NO_BACKSLASH_ESCAPES,',','))";

std::string LoginOptionText(const std::string& password, const std::string& characterSet) {
  // --defaults-file makes the client skip my.ini, whose [client] section
  // names the installation's character set: the file names it itself.
  return "[client]\r\npassword=" + OptionFileValue(password) +
         "\r\ndefault-character-set=" + characterSet +
         "\r\n[mysql]\r\ninit-command=" + OptionFileValue(kSessionMode) + "\r\n";
}

}  // namespace

CommandOutput RunMySqlClient(Runtime& rt, const std::string& password,
                             const std::string& statements, const std::vector<std::string>& hide,
                             const std::vector<std::string>& extraOptions) {
  LoginOptionFile file(rt,
                       LoginOptionText(password, ClientCharacterSet(rt.records().mysql.Version)));
  // The client only honours --defaults-file as its first option.
  std::vector<std::string> argv = {rt.records().mysql.ClientExe, "--defaults-file=" + file.path(),
                                   "--user=root",
                                   "--port=" + std::to_string(rt.records().mysql.Port)};
  argv.insert(argv.end(), extraOptions.begin(), extraOptions.end());
  // The server quotes statements back in its errors, escapes and all.
  return ExecuteCommand(
      rt, JoinCommandLine(argv),
      {.wait = true, .textsToHide = PasswordForms(hide), .stdinText = statements});
}

bool MentionsError(const std::string& line) {
  static const char kWord[] = "error";
  for (size_t i = 0; i + 5 <= line.size(); ++i) {
    size_t k = 0;
    while (k < 5 && std::tolower(static_cast<unsigned char>(line[i + k])) == kWord[k]) ++k;
    if (k == 5) return true;
  }
  return false;
}

bool ClientFailed(const CommandOutput& out) {
  if (out.exitCode != 0) return true;
  for (const auto& line : out.lines)
    if (MentionsError(line)) return true;
  return false;
}

std::string ClientErrorLine(const CommandOutput& out) {
  for (const auto& line : out.lines)
    if (MentionsError(line)) return line;
  for (const auto& line : out.lines)
    if (line.find_first_not_of(" \t") != std::string::npos) return line;
  return "exit code " + std::to_string(out.exitCode);
}

namespace {
// The decimal number starting at `pos`, or 0.
int NumberAt(const std::string& s, size_t pos) {
  int value = 0;
  size_t i = pos;
  while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])) && value < 100000000)
    value = value * 10 + (s[i++] - '0');
  return i == pos ? 0 : value;
}
}  // namespace

int ClientErrorCode(const std::string& line) {
  const size_t p = line.find("ERROR ");
  return p == std::string::npos ? 0 : NumberAt(line, p + 6);
}

int ClientErrorStatementLine(const std::string& line) {
  if (line.find("ERROR ") == std::string::npos) return 0;
  const size_t p = line.find(") at line ");
  return p == std::string::npos ? 0 : NumberAt(line, p + 10);
}

bool IsLoginFailure(int code) {
  switch (code) {
    case 1040:  // too many connections
    case 1044:  // access denied to a database
    case 1045:  // access denied (wrong password)
    case 1129:  // host blocked
    case 1130:  // host not allowed
    case 1251:  // client does not support the authentication protocol
    case 1698:  // access denied (socket authentication)
    case 2002:  // cannot connect through the local socket or pipe
    case 2003:  // cannot connect over TCP
    case 2005:  // unknown host
    case 2006:  // server has gone away
    case 2013:  // lost connection
    case 2059:  // authentication plugin cannot be loaded
      return true;
    default:
      return false;
  }
}

}  // namespace qx
