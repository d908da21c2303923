// mysql.exe of the Windows stand-in world: enough of the client for the
// database password flow. Options: --defaults-file=FILE (first), --user=,
// --port=, --batch, --skip-column-names; statements on standard input. The
// login is checked against state\accounts.txt, and the server must answer on
// 127.0.0.1 at the port (the stand-in mysqld service). Statements: SELECT
// DISTINCT GRANTEE FROM information_schema.USER_PRIVILEGES, ALTER USER ...
// IDENTIFIED BY '...', UPDATE mysql.user SET password=PASSWORD('...') WHERE
// user='...', flush privileges. Errors have the real client's shape.
#include <algorithm>

#include "accounts.h"
#include "winsim_win.h"

namespace {

using namespace winsim;

// An option file value: quotes removed, backslash escapes undone.
std::string OptionValue(std::string v) {
  // Blanks go first, so that quotes at the very ends are seen. They are removed only as a matching
  // pair; a single quote character stays as it is.
  v = Trim(v);
  if (v.size() > 1 && (v[0] == '"' || v[0] == '\'') && v.back() == v[0])
    v = v.substr(1, v.size() - 2);
  std::string out;
  for (size_t i = 0; i < v.size(); ++i) {
    if (v[i] == '\\' && i + 1 < v.size()) {
      const char n = v[++i];
      out += n == 'n'   ? '\n'
             : n == 't' ? '\t'
             : n == 'r' ? '\r'
             : n == 'b' ? '\b'
             : n == 's' ? ' '
                        : n;
    } else {
      out += v[i];
    }
  }
  return out;
}

// A SQL string literal at s[pos] ('...' with '' and backslash escapes).
bool Literal(const std::string& s, size_t& pos, std::string& out) {
  while (pos < s.size() && s[pos] == ' ') ++pos;
  // Without an opening quote `out` stays untouched, though `pos` has already moved past the
  // blanks.
  if (pos >= s.size() || s[pos] != '\'') return false;
  out.clear();
  for (size_t i = pos + 1; i < s.size(); ++i) {
    // Tested before the quote cases, so that \' does not end the literal.
    if (s[i] == '\\' && i + 1 < s.size()) {
      out += s[++i];
    } else if (s[i] == '\'' && i + 1 < s.size() && s[i + 1] == '\'') {
      out += '\'';
      ++i;
    } else if (s[i] == '\'') {
      // Leaves `pos` just behind the closing quote, where the caller goes on: for 'it''s' at
      // position 0, `out` is it's and `pos` is 7.
      pos = i + 1;
      return true;
    } else {
      out += s[i];
    }
  }
  return false;
}

// Finds the word in any letter case at or after `pos` and moves `pos` just behind it, skipping
// whatever lies between. Lower keeps the length, so a position in the lowered copy fits the
// original. `pos` is unchanged when the word is not found.
bool After(const std::string& s, size_t& pos, const std::string& word) {
  const size_t at = Lower(s).find(Lower(word), pos);
  if (at == std::string::npos) return false;
  pos = at + word.size();
  return true;
}

struct Statement {
  int line;
  std::string text;
};

// Splits at ";" outside quotes; each statement knows the line it starts on.
std::vector<Statement> Split(const std::string& input) {
  std::vector<Statement> out;
  std::string cur;
  int line = 1, start = 1;
  // Zero outside quotes, else the quote character that must close the text.
  char quote = 0;
  for (size_t i = 0; i < input.size(); ++i) {
    const char c = input[i];
    // `start` follows the current line until the statement has its first visible character. With
    // "\nFLUSH PRIVILEGES;" the line feed raises `line` to 2, then the F sets `start` to 2.
    if (Trim(cur).empty() && c != ' ' && c != '\r' && c != '\n') start = line;
    if (c == '\n') ++line;
    if (quote) {
      // Copies the escaped pair as it stands, so an escaped quote does not close the text. The
      // backslash stays in for Literal to undo.
      if (c == '\\' && i + 1 < input.size()) {
        cur += c;
        cur += input[++i];
        continue;
      }
      if (c == quote) quote = 0;
    } else if (c == '\'' || c == '"') {
      quote = c;
    } else if (c == ';') {
      out.push_back({start, Trim(cur)});
      cur.clear();
      continue;
    }
    // Line feeds become blanks, so a statement spread over two lines still matches the one-line
    // prefixes in main. Line feeds before a statement are dropped.
    if (c != '\r' && (c != '\n' || !Trim(cur).empty())) cur += c == '\n' ? ' ' : c;
  }
  // The last statement counts even without a closing semicolon.
  if (!Trim(cur).empty()) out.push_back({start, Trim(cur)});
  return out;
}

}  // namespace

int main() {
  LogInvocation();
  const auto args = Args();
  std::map<std::string, std::string> opts;
  size_t i = 1;
  // The defaults file is accepted only as the first argument; in a later place the loop below
  // rejects it as an unknown variable.
  if (args.size() > 1 && args[1].rfind("--defaults-file=", 0) == 0) {
    const std::string path = args[1].substr(16);
    std::string text;
    if (!ReadFileText(path, text)) {
      Err("mysql: [ERROR] Could not open required defaults file: " + path +
          "\r\nmysql: [ERROR] Fatal error in defaults handling. Program aborted!\r\n");
      return 1;
    }
    std::string section;
    for (const auto& raw : Lines(text)) {
      const std::string line = Trim(raw);
      if (line.empty() || line[0] == '#' || line[0] == ';') continue;
      if (line[0] == '[') {
        section = Lower(line.substr(1, line.find(']') - 1));
        continue;
      }
      const size_t eq = line.find('=');
      // Keys of other sections are dropped, and a repeated key keeps its last value.
      if ((section == "client" || section == "mysql") && eq != std::string::npos)
        opts[Lower(Trim(line.substr(0, eq)))] = OptionValue(line.substr(eq + 1));
    }
    i = 2;
  }
  bool names = true;
  // Runs after the defaults file was read, so --port=3307 here replaces a port from the file.
  for (; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a.rfind("--defaults-file=", 0) == 0) {
      Err("mysql: [ERROR] unknown variable '" + a.substr(2) + "'.\r\n");
      return 7;
    }
    if (a == "--batch" || a == "-B") continue;
    if (a == "--skip-column-names" || a == "-N") {
      names = false;
      continue;
    }
    const size_t eq = a.find('=');
    // For "--user=root" the "=" is at 6, so the name is the 4 characters from 2 on. Names are not
    // checked against a list.
    if (a.rfind("--", 0) == 0 && eq != std::string::npos) {
      opts[a.substr(2, eq - 2)] = a.substr(eq + 1);
      continue;
    }
    Err("mysql: [ERROR] unknown option '" + a + "'.\r\n");
    return 7;
  }
  // The map no longer tells where the password came from, so the arguments are searched again: one
  // from the defaults file causes no warning.
  if (opts.count("password") && args.end() != std::find_if(args.begin(), args.end(), [](auto& a) {
                                  return a.rfind("--password=", 0) == 0;
                                }))
    Err("mysql: [Warning] Using a password on the command line interface can be insecure.\r\n");

  const std::string user = opts.count("user") ? opts["user"] : "ODBC";
  const int port = opts.count("port") ? std::atoi(opts["port"].c_str()) : 3306;
  const std::string password = opts.count("password") ? opts["password"] : "";
  // Comes before the login check, so a stopped server gives error 2003 and not 1045. A port
  // outside 1 to 65535 ends here too.
  if (!LoopbackAnswers(port)) {
    Err("ERROR 2003 (HY000): Can't connect to MySQL server on 'localhost:" + std::to_string(port) +
        "' (10061)\r\n");
    return 1;
  }
  Accounts accounts = LoadAccounts();
  const std::string me = user + "@localhost";
  // The count test must come first: operator[] would add an unknown account to the map, which is
  // listed and saved further down.
  if (!accounts.count(me) || accounts[me] != password) {
    Err("ERROR 1045 (28000): Access denied for user '" + user +
        "'@'localhost' (using password: " + (password.empty() ? "NO" : "YES") + ")\r\n");
    return 1;
  }

  std::string input, chunk(4096, '\0');
  DWORD got = 0;
  // Reads to the end of the input before splitting, so a statement cut by the 4096-byte chunks is
  // whole again.
  while (ReadFile(GetStdHandle(STD_INPUT_HANDLE), chunk.data(), 4096, &got, nullptr) && got > 0)
    input.append(chunk.data(), got);
  // Statements run in order and the first bad one ends the program with 1. Changes made by earlier
  // ones are already saved and stay.
  for (const auto& st : Split(input)) {
    const std::string low = Lower(st.text);
    size_t pos = 0;
    std::string who, host, secret;
    if (low == "flush privileges") continue;
    if (low.rfind("select distinct grantee from information_schema.user_privileges", 0) == 0) {
      if (names) Out("GRANTEE\r\n");
      for (const auto& [account, pw] : accounts) {
        const size_t at = account.find('@');
        Out("'" + account.substr(0, at) + "'@'" + account.substr(at + 1) + "'\r\n");
      }
      continue;
    }
    // The comma expressions move `pos` along inside the condition: 10 is the length of "alter
    // user", then come the user, "@", the host and the new password. If a step fails, the
    // statement falls through to the syntax error at the end.
    if (low.rfind("alter user", 0) == 0 && (pos = 10, Literal(st.text, pos, who)) &&
        pos < st.text.size() && st.text[pos] == '@' && (++pos, Literal(st.text, pos, host)) &&
        After(st.text, pos, "identified by") && Literal(st.text, pos, secret)) {
      const std::string account = who + "@" + host;
      if (!accounts.count(account)) {
        Err("ERROR 1396 (HY000) at line " + std::to_string(st.line) +
            ": Operation ALTER USER failed for '" + who + "'@'" + host + "'\r\n");
        return 1;
      }
      accounts[account] = secret;
      SaveAccounts(accounts);
      continue;
    }
    // 40 is the length of the prefix, so Literal starts at the password. "user=" is looked for
    // only behind it, so the same text inside the password does not count.
    if (low.rfind("update mysql.user set password=password(", 0) == 0 &&
        (pos = 40, Literal(st.text, pos, secret)) && After(st.text, pos, "user=") &&
        Literal(st.text, pos, who)) {
      for (auto& [account, pw] : accounts)
        if (account.substr(0, account.find('@')) == who) pw = secret;
      SaveAccounts(accounts);
      continue;
    }
    Err("ERROR 1064 (42000) at line " + std::to_string(st.line) +
        ": You have an error in your SQL syntax; check the manual that corresponds to your MySQL "
        "server version for the right syntax to use\r\n");
    return 1;
  }
  return 0;
}
