#pragma once
// The scripted world of the site tests behind the fake platform: htpasswd, a
// strict little database server, php, ipconfig, the initialisation script,
// and the service manager with both services running. The database server
// parses what the client is fed exactly as the real one would, so a password
// that could end a literal early shows up as a syntax error or a wrong stored
// value.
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
std::string OptionFileUnquote(std::string value);

// A SQL string literal at `pos` (default mode: '' and backslash escapes);
// moves `pos` past it. False when there is no complete literal.
bool ReadSqlLiteral(const std::string& s, size_t& pos, std::string& value);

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

  ProcessResult Handle(const std::vector<std::string>& argv, const std::string& stdinText);

 private:
  std::string Execute(const std::string& s, std::string& out);
};

// The scripted world every site test runs in.
struct SiteWorld {
  explicit SiteWorld(Runtime& rt);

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

  ProcessResult Handle(const ProcessRequest& req);

 private:
  ProcessResult Htpasswd(const std::vector<std::string>& argv, const std::string& password);

  Runtime& rt_;
};

}  // namespace qx::test
