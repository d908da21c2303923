#include "site/auth.h"

#include <vector>

#include "base/command_runner.h"
#include "base/panel.h"
#include "base/trace.h"
#include "config/auth_account.h"
#include "platform/commandline.h"
#include "platform/files.h"
#include "site/templates.h"

namespace qx {

namespace {

constexpr size_t kAlphabetSize = sizeof(kPasswordAlphabet) - 1;
// The largest multiple of 62 that fits a byte: bytes at or above it are thrown
// away so every character stays equally likely.
constexpr unsigned kUnbiasedLimit = 256 - 256 % kAlphabetSize;

// Runs a file operation; an error it throws names the file.
template <typename Operation>
auto OnFile(const std::string& path, Operation&& operation) {
  try {
    return operation();
  } catch (const FileError& e) {
    const std::string what = e.what();
    if (what.find(path) != std::string::npos) throw;
    throw FileError(what + " " + path);
  }
}

const char kStagingSuffix[] = ".qxnew";
// Characters of the fresh name's random part.
const size_t kStagingRandomChars = 8;

// Where htpasswd builds the new file, beside the live one. A leftover of an
// interrupted run is removed first; one that cannot be (a read-only file on
// Windows, a folder) is left alone for a fresh name.
std::string StagingFile(const Runtime& rt) {
  const std::string fixed = rt.records().apache.AuthFile + kStagingSuffix;
  RemoveFile(fixed);
  if (!FileExists(fixed) && !DirExists(fixed)) return fixed;
  std::string name;
  do {
    name = fixed + "-" + RandomPassword(rt, static_cast<int>(kStagingRandomChars) - 1);
  } while (FileExists(name) || DirExists(name));
  return name;
}

void EmptyPasswordFile(const Runtime& rt) {
  OnFile(rt.records().apache.AuthFile, [&] { WriteFileAtomic(rt.records().apache.AuthFile, ""); });
}

// The whole password file is rebuilt; on any failure it stays empty so that no
// stale account keeps working, and the panel says why.
void WritePasswordFile(Runtime& rt) {
  const std::string& authFile = rt.records().apache.AuthFile;
  const std::string& account = rt.records().userConfig.ApacheAuthAccount;
  const std::string& password = rt.records().userConfig.ApacheAuthPassword;

  // The settings file may hold what the dialog refuses: one "account:hash"
  // line is built from a pair that keeps the rules, or none.
  std::string problem = AuthAccountProblemText(rt, CheckAuthAccount(account, password));

  if (problem.empty()) {
    // htpasswd adds to an existing file; it starts from an empty one beside the
    // live file, so the server keeps the old entries until the new file is whole.
    const std::string staging = StagingFile(rt);
    OnFile(staging, [&] { WriteFileAtomic(staging, "", /*ownerOnly=*/true); });
    // The password travels on standard input (-i), never on the command line,
    // which every local user can read.
    const std::string command =
        JoinCommandLine({rt.records().apache.HtpasswdExe, "-i", staging, account});
    CommandOutput out;
    try {
      out = ExecuteCommand(rt, command,
                           {.wait = true, .textsToHide = {password}, .stdinText = password});
    } catch (...) {
      RemoveFile(staging);
      EmptyPasswordFile(rt);
      throw;
    }
    if (out.exitCode == 0) {
      // Copied into the live file rather than renamed over it, so the live
      // file keeps its permissions, owner and access list, and a link to it
      // stays a link. A live file that cannot be written is an error, as it
      // is when authentication is off.
      try {
        const std::string entries = OnFile(staging, [&] { return ReadFileBytes(staging); });
        OnFile(authFile, [&] { WriteFileAtomic(authFile, entries); });
      } catch (...) {
        RemoveFile(staging);
        throw;
      }
      RemoveFile(staging);
      return;
    }
    problem = "htpasswd exit code " + std::to_string(out.exitCode);
    for (const auto& line : out.lines) {
      if (line.find_first_not_of(" \t") == std::string::npos) continue;
      problem = line;
      break;
    }
    RemoveFile(staging);
  }
  EmptyPasswordFile(rt);
  TraceLog(rt, "  ApplyApacheAuth: password file left empty", kNoValue);
  PrintMessage(rt, Format(Lang(rt, "message/htpasswdFailed",
                               "生成访问密码文件失败，启用访问验证时无人能够登录：%s"),
                          {problem}));
}

}  // namespace

std::string RandomPassword(const Setup& rt, int length) {
  if (length < 0) return {};
  const size_t want = static_cast<size_t>(length) + 1;
  std::string result;
  result.reserve(want);
  std::vector<uint8_t> bytes;
  while (result.size() < want) {
    bytes.assign(want - result.size() + 8, 0);
    rt.platform.RandomBytes(bytes.data(), bytes.size());
    for (uint8_t b : bytes) {
      if (b >= kUnbiasedLimit) continue;
      result += kPasswordAlphabet[b % kAlphabetSize];
      if (result.size() == want) break;
    }
  }
  return result;
}

bool IsPasswordStagingName(const std::string& name, const std::string& authName) {
  const std::string fixed = authName + kStagingSuffix;
  if (name == fixed) return true;
  const std::string fresh = fixed + "-";
  if (name.size() != fresh.size() + kStagingRandomChars || name.compare(0, fresh.size(), fresh))
    return false;
  const std::string alphabet = kPasswordAlphabet;
  return name.find_first_not_of(alphabet, fresh.size()) == std::string::npos;
}

void ApplyApacheAuth(Runtime& rt) {
  if (rt.records().userConfig.EnableApacheAuth)
    WritePasswordFile(rt);
  else
    EmptyPasswordFile(rt);

  const std::string& dir = rt.records().apache.AccessFileDir;
  const std::string target = std::string("www/") + ".qxaccess";
  FixConfigFile(rt, dir + "adminer.qxaccess", rt.records().apache.AdminerDir + ".qxaccess");
  FixConfigFile(rt, dir + "htdocs.qxaccess", rt.records().apache.HtdocsDir + ".qxaccess");
  if (!IsAllInOne(rt)) {
    FixConfigFile(rt, dir + "default.qxaccess", rt.records().product.ProductDir + target);
    if (!rt.records().product.ProDir.empty())
      FixConfigFile(rt, dir + "pro.qxaccess", rt.records().product.ProDir + target);
  } else {
    for (const ProductSystemConfig* p : BundledProducts(rt))
      FixConfigFile(rt, dir + p->Id + ".qxaccess", p->ProductDir + target);
  }
  rt.ui.RefreshAuthPanel();
}

}  // namespace qx
