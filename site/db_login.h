#pragma once
// Logging the stack's database tools in as root without a password on any
// command line: the password stands in an owner-only option file in the
// runner folder ("qxlogin-*.cnf", which a later front end removes should we
// be killed) for as long as the tool runs, named by --defaults-extra-file as
// the tool's first argument (the tools honour it nowhere else).
#include <string>
#include <vector>

#include "base/command_runner.h"
#include "base/runtime.h"

namespace qx {

// Where the server listens. socket: a named pipe name (Windows) or a Unix
// socket path; when set, port is unused.
struct DbEndpoint {
  int port = 0;
  std::string socket;
};

// The connection switches for an endpoint: TCP on the loopback address, or
// the local socket or pipe.
std::vector<std::string> EndpointArgs(const DbEndpoint& at);

// An owner-only option file holding `text`, removed when this goes (a failed
// removal is said on the panel: the file holds a password).
class LoginOptionFile {
 public:
  LoginOptionFile(Runtime& rt, const std::string& text);
  ~LoginOptionFile();
  LoginOptionFile(const LoginOptionFile&) = delete;
  LoginOptionFile& operator=(const LoginOptionFile&) = delete;
  const std::string& path() const { return path_; }

 private:
  Runtime& rt_;
  std::string path_;
};

// The [client] group with root's password, for --defaults-extra-file.
std::string RootLoginOptions(const std::string& password);

// The forms a secret takes in what the tools echo or we send them (raw, as an
// SQL literal, as an option-file value), longest first, for masking.
std::vector<std::string> PasswordForms(const std::vector<std::string>& secrets);

// Runs `program` (a client or the dump tool) as root at `at`:
// program --defaults-extra-file=F --user=root <endpoint> args...
CommandOutput RunDbTool(Runtime& rt, const std::string& program, const std::string& password,
                        const DbEndpoint& at, const std::vector<std::string>& args,
                        CommandOptions options);

// Undoes the client's --batch escapes (\t \n \\ \0) in one field.
std::string BatchField(const std::string& text);
// A --batch line split at its tabs, each field unescaped.
std::vector<std::string> BatchFields(const std::string& line);

}  // namespace qx
