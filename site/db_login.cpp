/*
 * Runs the database tools as root with the password kept in a short-lived option file, and decodes
 * the batch output they print. RunDbTool ties the first part together: a LoginOptionFile holds the
 * password, EndpointArgs says where to connect, PasswordForms lists what to mask, and the command
 * runs while the file still exists. BatchFields and BatchField work on text alone and need no
 * running tool.
 */
#include "site/db_login.h"

#include <algorithm>

#include "base/panel.h"
#include "platform/commandline.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "site/mysql_client.h"
#include "site/mysql_dialect.h"

namespace qx {

namespace {

// Writes two digits per byte, high half first: byte 0x3f becomes "3f", so the 8 bytes asked for
// below give 16 characters.
std::string RandomHex(const Setup& rt, size_t bytes) {
  static const char kHex[] = "0123456789abcdef";
  std::string raw(bytes, '\0');
  rt.platform.RandomBytes(reinterpret_cast<uint8_t*>(raw.data()), raw.size());
  std::string out;
  for (unsigned char b : raw) {
    out += kHex[b >> 4];
    out += kHex[b & 15];
  }
  return out;
}

}  // namespace

std::vector<std::string> EndpointArgs(const DbEndpoint& at) {
  if (!at.socket.empty())
    return {"--socket=" + at.socket, std::string("--protocol=") + LocalSocketProtocol()};
  return {"--host=127.0.0.1", "--port=" + std::to_string(at.port), "--protocol=TCP"};
}

LoginOptionFile::LoginOptionFile(Runtime& rt, const std::string& text)
    : rt_(rt), path_(rt.records().os.RunnerLocation + "qxlogin-" + RandomHex(rt, 8) + ".cnf") {
  WriteFileAtomic(path_, text, /*ownerOnly=*/true);
}

LoginOptionFile::~LoginOptionFile() {
  if (RemoveFile(path_)) return;
  try {
    PrintFormatMessage(
        rt_, Lang(rt_, "message/staleOptionFile", "无法删除遗留的数据库登录选项文件：%s"), {path_});
  } catch (...) {
    // A destructor must not throw; the next front end to hold the lock
    // removes the file or says so.
  }
}

std::string RootLoginOptions(const std::string& password) {
  return "[client]\r\npassword=" + OptionFileValue(password) + "\r\n";
}

std::vector<std::string> PasswordForms(const std::vector<std::string>& secrets) {
  std::vector<std::string> forms;
  // Drops the quotes both quoting functions add, so that a form also matches where it stands
  // inside a longer text.
  auto inner = [](const std::string& quoted) { return quoted.substr(1, quoted.size() - 2); };
  // For a'b the forms are a'b, a''b and a\'b. A secret with nothing to escape yields one form, and
  // an empty one is skipped because there is nothing to mask.
  for (const auto& s : secrets) {
    if (s.empty()) continue;
    for (std::string f : {s, inner(SqlStringLiteral(s)), inner(OptionFileValue(s))})
      if (std::find(forms.begin(), forms.end(), f) == forms.end()) forms.push_back(std::move(f));
  }
  // The longest first: a raw secret can lie inside its own escaped form, and
  // masking it there first would leave the rest of that form readable.
  std::stable_sort(forms.begin(), forms.end(),
                   [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
  return forms;
}

CommandOutput RunDbTool(Runtime& rt, const std::string& program, const std::string& password,
                        const DbEndpoint& at, const std::vector<std::string>& args,
                        CommandOptions options) {
  LoginOptionFile file(rt, RootLoginOptions(password));
  std::vector<std::string> argv = {program, "--defaults-extra-file=" + file.path(), "--user=root"};
  for (auto& a : EndpointArgs(at)) argv.push_back(std::move(a));
  argv.insert(argv.end(), args.begin(), args.end());
  for (auto& form : PasswordForms({password})) options.textsToHide.push_back(std::move(form));
  // Forced whatever the caller passed: without waiting, this function would return and its local
  // option file would be removed while the tool might still have to read it.
  options.wait = true;
  return ExecuteCommand(rt, JoinCommandLine(argv), options);
}

std::string BatchField(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // A backslash that ends the field has nothing to escape and is kept as it is.
    if (text[i] != '\\' || i + 1 == text.size()) {
      out += text[i];
      continue;
    }
    const char n = text[++i];
    switch (n) {
      case 't':
        out += '\t';
        break;
      case 'n':
        out += '\n';
        break;
      case '0':
        out += '\0';
        break;
      // Covers the doubled backslash, which becomes one, and drops the backslash before any other
      // character.
      default:
        out += n;
    }
  }
  return out;
}

// Splits first and unescapes afterwards: a tab inside a value arrives as backslash and t, so a
// real tab can only be a separator. An empty line gives one empty field.
std::vector<std::string> BatchFields(const std::string& line) {
  std::vector<std::string> fields;
  size_t start = 0;
  for (;;) {
    const size_t tab = line.find('\t', start);
    // On the last field tab is npos, and the huge length makes substr stop at the end of the line.
    fields.push_back(BatchField(line.substr(start, tab - start)));
    if (tab == std::string::npos) break;
    start = tab + 1;
  }
  return fields;
}

}  // namespace qx
