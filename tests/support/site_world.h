#pragma once
// The scripted world of the site tests behind the fake platform: htpasswd, a
// strict little database server, php, ipconfig, the initialisation script,
// and the service manager with both services running. The database server
// parses what the client is fed exactly as the real one would, so a password
// that could end a literal early shows up as a syntax error or a wrong stored
// value.
#include <sys/stat.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "base/runtime.h"
#include "fakes/fake_platform.h"
#include "fakes/fake_ui.h"
#include "platform/commandline.h"
#include "platform/files.h"
#include "support/service_world.h"
#include "support/temp_dir.h"

namespace qx::test {

// Undoes what the client's option-file reader undoes: surrounding quotes, then
// the escapes \n \t \r \b \s \" \' \\ (any other backslash stays).
inline std::string OptionFileUnquote(std::string value) {
  while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.pop_back();
  size_t start = value.find_first_not_of(" \t");
  value = start == std::string::npos ? "" : value.substr(start);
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

// A SQL string literal at `pos` (default mode: '' and backslash escapes);
// moves `pos` past it. False when there is no complete literal.
inline bool ReadSqlLiteral(const std::string& s, size_t& pos, std::string& value) {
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

inline bool Eat(const std::string& s, size_t& pos, const std::string& text) {
  if (s.compare(pos, text.size(), text) != 0) return false;
  pos += text.size();
  return true;
}

// The database server and its client. Accounts are "user@host".
struct FakeDb {
  bool newDialect = false;  // refuses UPDATE ... PASSWORD(), takes ALTER USER
  std::map<std::string, std::string> passwords{
      {"root@localhost", "old_pw"}, {"root@127.0.0.1", "old_pw"}, {"quorix@localhost", "old_pw"}};
  std::map<std::string, std::string> pendingByUser;  // UPDATEd, not yet flushed
  std::set<std::string> refuseAlter;                 // accounts whose ALTER USER fails
  bool refuseQuorixUpdate = false;
  bool ignoreFlush = false;              // UPDATEs never take effect
  std::string warningLine;               // printed ahead of everything else
  std::vector<std::string> statements;   // every statement received, in order
  std::vector<std::string> optionFiles;  // option-file contents, as read during the run
  std::vector<unsigned> optionFileModes;
  std::vector<std::string> argv1;  // first option of every run

  ProcessResult Handle(const std::vector<std::string>& argv, const std::string& stdinText) {
    ProcessResult r;
    r.exitCode = 0;
    if (!warningLine.empty()) r.err = warningLine + "\n";
    argv1.push_back(argv.size() > 1 ? argv[1] : "");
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
        r.err += "ERROR " + error.substr(0, error.find(':')) + " at line " +
                 std::to_string(lineNo) + error.substr(error.find(':')) + "\n";
        r.exitCode = 1;
        return r;
      }
    }
    return r;
  }

 private:
  static std::string Syntax(const std::string& s) {
    return "1064 (42000): You have an error in your SQL syntax near '" + s.substr(0, 20) + "'";
  }

  std::string Execute(const std::string& s, std::string& out) {
    size_t pos = 0;
    std::string a, b, c;
    if (s == "flush privileges;") {
      if (!ignoreFlush) {
        for (const auto& [user, pw] : pendingByUser)
          for (auto& [account, stored] : passwords)
            if (account.rfind(user + "@", 0) == 0) stored = pw;
      }
      pendingByUser.clear();
      return {};
    }
    if (Eat(s, pos, "UPDATE mysql.user SET password=PASSWORD(")) {
      if (newDialect) return "1054 (42S22): Unknown column 'password' in 'field list'";
      if (!ReadSqlLiteral(s, pos, a) || !Eat(s, pos, ") WHERE user=") ||
          !ReadSqlLiteral(s, pos, b) || s.substr(pos) != ";")
        return Syntax(s);
      if (b == "quorix" && refuseQuorixUpdate) return "1142 (42000): UPDATE command denied";
      pendingByUser[b] = a;
      return {};
    }
    if (s == "SELECT DISTINCT GRANTEE FROM information_schema.USER_PRIVILEGES;") {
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
      if (refuseAlter.count(account) || !passwords.count(account))
        return "1396 (HY000): Operation ALTER USER failed for '" + a + "'@'" + b + "'";
      passwords[account] = c;
      return {};
    }
    return Syntax(s);
  }
};

// The scripted world every site test runs in.
struct SiteWorld {
  explicit SiteWorld(Runtime& rt) : services(rt), rt_(rt) {
    services.Set({{"apacheqx", ServiceWorld::Running}, {"mysqlqx", ServiceWorld::Running}});
  }

  ServiceWorld services;
  int htpasswdExit = 0;
  std::string htpasswdError;
  std::vector<std::vector<std::string>> htpasswdArgs;
  std::vector<std::string> htpasswdStdin;
  FakeDb db;
  std::string backupOutput;
  std::string ipconfigOutput;
  int initExit = 0;
  std::vector<std::vector<std::string>> initArgs;

  ProcessResult Handle(const ProcessRequest& req) {
    const std::vector<std::string> argv = SplitCommandLine(req.commandLine);
    const std::string stdinText = req.stdinText.value_or("");
    ProcessResult r;
    r.exitCode = 0;
    const std::string program = argv.empty() ? "" : argv[0];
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
    if (!req.wait) r.exitCode = 259;
    return r;
  }

 private:
  ProcessResult Htpasswd(const std::vector<std::string>& argv, const std::string& password) {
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
    content += argv[3] + ":{FAKE}" + password + "\n";
    PutFile(argv[2], content);
    r.err = "Adding password for user " + argv[3] + "\n";
    return r;
  }

  Runtime& rt_;
};

}  // namespace qx::test
