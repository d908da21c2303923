/*
 * Answers the commands of a site test from scripted state, without running a program.
 * SiteWorld::Handle splits the command line, offers the request to the service table first and
 * then chooses a branch by the program path. A database run goes on to FakeDb::Handle, which
 * checks the password from the option file, then feeds standard input line by line to Execute and
 * stops at the first error. Htpasswd, database and initialisation runs leave what they were given
 * in public vectors, where a test can inspect it.
 */
#include "support/site_world.h"

#include <sys/stat.h>

namespace qx::test {

namespace {

// Moves pos only on a match, so Execute can try one statement form after another from the same
// place.
bool Eat(const std::string& s, size_t& pos, const std::string& text) {
  if (s.compare(pos, text.size(), text) != 0) return false;
  pos += text.size();
  return true;
}

std::string Syntax(const std::string& s) {
  return "1064 (42000): You have an error in your SQL syntax near '" + s.substr(0, 20) + "'";
}

}  // namespace

// Order matters: blanks outside the quotes go first, then one pair of quotes, and escapes last, so
// a trailing \s survives as a blank instead of being trimmed.
std::string OptionFileUnquote(std::string value) {
  while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.pop_back();
  size_t start = value.find_first_not_of(" \t");
  value = start == std::string::npos ? "" : value.substr(start);
  // The size test keeps a lone quote character from counting as both ends of a pair.
  if (value.size() > 1 && (value[0] == '"' || value[0] == '\'') && value.back() == value[0])
    value = value.substr(1, value.size() - 2);
  std::string out;
  for (size_t i = 0; i < value.size(); ++i) {
    if (value[i] != '\\' || i + 1 == value.size()) {
      out += value[i];
      continue;
    }
    const char c = value[++i];
    switch (c) {
      case 'n':
        out += '\n';
        break;
      case 't':
        out += '\t';
        break;
      case 'r':
        out += '\r';
        break;
      case 'b':
        out += '\b';
        break;
      case 's':
        out += ' ';
        break;
      case '"':
      case '\'':
      case '\\':
        out += c;
        break;
      default:
        out += '\\';
        out += c;
    }
  }
  return out;
}

bool ReadSqlLiteral(const std::string& s, size_t& pos, std::string& value) {
  if (pos >= s.size() || s[pos] != '\'') return false;
  value.clear();
  for (size_t i = pos + 1; i < s.size(); ++i) {
    const char c = s[i];
    if (c == '\'') {
      if (i + 1 < s.size() && s[i + 1] == '\'') {
        value += '\'';
        ++i;
        continue;
      }
      pos = i + 1;
      return true;
    }
    // The character after a backslash is consumed here, so an escaped quote can't close the
    // literal: 'abc\' runs to the end of the text and returns false.
    if (c == '\\' && i + 1 < s.size()) {
      const char n = s[++i];
      switch (n) {
        case '0':
          value += '\0';
          break;
        case 'n':
          value += '\n';
          break;
        case 'r':
          value += '\r';
          break;
        case 't':
          value += '\t';
          break;
        case 'b':
          value += '\b';
          break;
        case 'Z':
          value += '\x1a';
          break;
        case '%':
        case '_':
          value += '\\';
          value += n;
          break;
        default:
          value += n;
      }
      continue;
    }
    value += c;
  }
  return false;
}

ProcessResult FakeDb::Handle(const std::vector<std::string>& argv, const std::string& stdinText) {
  ProcessResult r;
  r.exitCode = 0;
  if (!warningLine.empty()) r.err = warningLine + "\n";
  argv1.push_back(argv.size() > 1 ? argv[1] : "");
  // Stays in place without a password line, so such a run differs from one with an empty password;
  // a later password line replaces an earlier one.
  std::string password = "<none>";
  if (argv.size() > 1 && argv[1].rfind("--defaults-file=", 0) == 0) {
    const std::string path = argv[1].substr(16);
    optionFiles.push_back(GetFile(path));
    struct stat st {};
    optionFileModes.push_back(::stat(path.c_str(), &st) == 0 ? (st.st_mode & 0777) : 0);
    for (const auto& line : SplitLines(optionFiles.back()))
      if (line.rfind("password=", 0) == 0) password = OptionFileUnquote(line.substr(9));
  }
  if (passwords["root@localhost"] != password) {
    r.err += "ERROR 1045 (28000): Access denied for user 'root'@'localhost' (using password: " +
             std::string(password.empty() ? "NO" : "YES") + ")\n";
    r.exitCode = 1;
    return r;
  }
  int lineNo = 0;
  for (const auto& statement : SplitLines(stdinText)) {
    ++lineNo;
    if (statement.empty()) continue;
    statements.push_back(statement);
    std::string error = Execute(statement, r.out);
    if (!error.empty()) {
      r.err += "ERROR " + error.substr(0, error.find(':')) + " at line " + std::to_string(lineNo) +
               error.substr(error.find(':')) + "\n";
      r.exitCode = 1;
      return r;
    }
  }
  return r;
}

std::string FakeDb::Execute(const std::string& s, std::string& out) {
  size_t pos = 0;
  std::string a, b, c;
  if (s == "flush privileges;") {
    if (!ignoreFlush) {
      for (const auto& [user, pw] : pendingByUser)
        for (auto& [account, stored] : passwords)
          if (account.rfind(user + "@", 0) == 0) stored = pw;
    }
    // Dropped even when the flush is ignored, so a later flush can't apply it.
    pendingByUser.clear();
    return {};
  }
  if (Eat(s, pos, "UPDATE mysql.user SET password=PASSWORD(")) {
    if (newDialect) return "1054 (42S22): Unknown column 'password' in 'field list'";
    if (!ReadSqlLiteral(s, pos, a) || !Eat(s, pos, ") WHERE user=") || !ReadSqlLiteral(s, pos, b) ||
        s.substr(pos) != ";")
      return Syntax(s);
    if (b == "quorix" && refuseQuorixUpdate) return "1142 (42000): UPDATE command denied";
    pendingByUser[b] = a;
    return {};
  }
  if (s == "SELECT DISTINCT GRANTEE FROM information_schema.USER_PRIVILEGES;") {
    // Listed without an entry in the default passwords, so an ALTER USER for it fails with 1396.
    out += "'mariadb.sys'@'localhost'\n";
    for (const auto& [account, pw] : passwords) {
      const size_t at = account.find('@');
      out += "'" + account.substr(0, at) + "'@'" + account.substr(at + 1) + "'\n";
    }
    return {};
  }
  if (Eat(s, pos, "ALTER USER ")) {
    if (!newDialect) return Syntax(s);
    if (!ReadSqlLiteral(s, pos, a) || !Eat(s, pos, "@") || !ReadSqlLiteral(s, pos, b) ||
        !Eat(s, pos, " IDENTIFIED BY ") || !ReadSqlLiteral(s, pos, c) || s.substr(pos) != ";")
      return Syntax(s);
    const std::string account = a + "@" + b;
    // Unlike the UPDATE form, this needs an exact account and takes effect without a flush.
    if (refuseAlter.count(account) || !passwords.count(account))
      return "1396 (HY000): Operation ALTER USER failed for '" + a + "'@'" + b + "'";
    passwords[account] = c;
    return {};
  }
  return Syntax(s);
}

SiteWorld::SiteWorld(Runtime& rt) : services(rt), rt_(rt) {
  services.Set({{"apacheqx", ServiceWorld::Running}, {"mysqlqx", ServiceWorld::Running}});
}

ProcessResult SiteWorld::Handle(const ProcessRequest& req) {
  const std::vector<std::string> argv = SplitCommandLine(req.commandLine);
  const std::string stdinText = req.stdinText.value_or("");
  ProcessResult r;
  r.exitCode = 0;
  const std::string program = argv.empty() ? "" : argv[0];
  // Asked first; a program that no branch knows ends with exit code 0 and no output.
  if (auto answer = services.Answer(req)) {
    r = *answer;
  } else if (program == rt_.records().apache.HtpasswdExe) {
    htpasswdArgs.push_back(argv);
    htpasswdStdin.push_back(stdinText);
    r = Htpasswd(argv, stdinText);
  } else if (program == rt_.records().mysql.ClientExe) {
    r = db.Handle(argv, stdinText);
  } else if (program == rt_.records().php.Exe) {
    r.out = backupOutput;
  } else if (program == "ipconfig") {
    r.out = ipconfigOutput;
  } else if (program == rt_.records().product.InitBatFile) {
    initArgs.push_back(argv);
    r.exitCode = initExit;
  }
  // Replaces the code of whichever branch ran, a staged initExit included, when the caller doesn't
  // wait.
  if (!req.wait) r.exitCode = 259;
  return r;
}

ProcessResult SiteWorld::Htpasswd(const std::vector<std::string>& argv,
                                  const std::string& password) {
  ProcessResult r;
  r.exitCode = htpasswdExit;
  if (htpasswdExit != 0) {
    r.err = htpasswdError;
    return r;
  }
  if (argv.size() != 4 || argv[1] != "-i" || !FileExists(argv[2])) {
    r.err = "htpasswd: bad arguments\n";
    r.exitCode = 1;
    return r;
  }
  // A recognisable entry that carries what arrived, so tests can read it back.
  std::string content = ReadFileBytes(argv[2]);
  // Appends without looking for an earlier entry, so a second run for one user leaves two lines.
  content += argv[3] + ":{FAKE}" + password + "\n";
  PutFile(argv[2], content);
  r.err = "Adding password for user " + argv[3] + "\n";
  return r;
}

}  // namespace qx::test
