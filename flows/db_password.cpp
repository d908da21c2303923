/*
 * Reads the database password from a product configuration file and changes it, first on the
 * server and then in the files. Both dialogs, the weak-password offer and the direct request, hand
 * the user's answer to ChangeMySqlPasswordOutcome, which validates it and does the work; the bool
 * wrappers reduce an outcome to changed or not. The order matters: the old password is read from
 * the file before the server is touched, and no file is written until the server change is
 * verified.
 */
#include "flows/db_password.h"

#include <vector>

#include "base/format.h"
#include "base/shown_text.h"
#include "base/status_words.h"
#include "base/trace.h"
#include "platform/files.h"
#include "services/service_status.h"
#include "site/auth.h"
#include "site/db_password_server.h"
#include "site/php_password_line.h"
#include "site/php_port_line.h"

namespace qx {

namespace {

constexpr size_t kMaxPasswordBytes = 1024;  // the client's option-file lines are bounded

// An all-in-one setup has three files that are written on a change, but this one alone is read for
// the current password.
const std::string& PasswordSourceFile(const Runtime& rt) {
  return IsAllInOne(rt) ? rt.records().quorixProduct.MyConfigFile
                        : rt.records().product.MyConfigFile;
}

std::vector<std::string> PasswordTargetFiles(const Runtime& rt) {
  if (IsAllInOne(rt))
    return {rt.records().quorixProduct.MyConfigFile, rt.records().tavolineProduct.MyConfigFile,
            rt.records().pomerelProduct.MyConfigFile};
  std::vector<std::string> files{rt.records().product.MyConfigFile};
  // The Pro file joins the list only when a ProVersion is recorded, because a listed file that
  // cannot be updated turns the whole change into kFailed.
  if (!rt.records().product.ProVersion.empty())
    files.push_back(rt.records().product.ProMyConfigFile);
  return files;
}

// The access account's rule: a password the terminal would show escaped is
// one the user writes down wrong.
bool IsAcceptablePassword(const std::string& password) {
  // The limit counts bytes, not characters: 1024 bytes pass and 1025 do not, and a character that
  // takes three bytes in UTF-8 uses up three of them.
  return !password.empty() && password.size() <= kMaxPasswordBytes && ReadsAsTyped(password);
}

std::string JoinList(const std::vector<std::string>& items) {
  std::string out;
  for (const auto& item : items) out += (out.empty() ? "" : ", ") + item;
  return out;
}

std::string ChangeCaption(const Runtime& rt) {
  return Lang(rt, "message/changeMySqlPassword", "更改数据库密码");
}

}  // namespace

// The first uncommented line that parses wins. An unreadable file and a file without such a line
// both give an empty string, which IsWeakMySqlPassword counts as weak, so either one leads to the
// offer of a new password.
std::string GetMySqlPassword(const Runtime& rt) {
  try {
    for (const auto& line : ReadLines(PasswordSourceFile(rt))) {
      // A commented-out assignment is not the one the product uses.
      if (IsCommentLine(line)) continue;
      if (auto password = ParsePasswordLine(line)) {
        TraceLog(rt, "> GetMySqlPassword", kNoValue);
        return *password;
      }
    }
  } catch (const FileError&) {
    TraceLog(rt, "   Can not open file.", kNoValue);
  }
  return {};
}

bool IsWeakMySqlPassword(const std::string& password) {
  return password.empty() || password == "947302";
}

bool CheckWeakMySqlPassword(Runtime& rt) {
  // False covers more than failure: a password that was not weak and a cancelled dialog also end
  // here as false.
  return OfferStrongMySqlPassword(rt) == PasswordOutcome::kChanged;
}

PasswordOutcome OfferStrongMySqlPassword(Runtime& rt) {
  const std::string current = GetMySqlPassword(rt);
  if (!IsWeakMySqlPassword(current)) return PasswordOutcome::kNotWeak;
  const std::string suggestion = RandomPassword(rt, 10);
  auto answer =
      rt.ui.InputBox(ChangeCaption(rt),
                     Lang(rt, "message/changeMySqlPasswordTip",
                          "当前数据库密码太弱，继续使用旧的密码存在安全风险，建议立即修改密码为:"),
                     suggestion, /*masked=*/false);
  if (!answer) return PasswordOutcome::kCancelled;
  return ChangeMySqlPasswordOutcome(rt, *answer);
}

bool ConfirmMySqlPassword(Runtime& rt) {
  return AskAndChangeMySqlPassword(rt) == PasswordOutcome::kChanged;
}

PasswordOutcome AskAndChangeMySqlPassword(Runtime& rt) {
  // The current password fills the box, so confirming it untouched comes back as kUnchanged and
  // leaves the server and the files alone.
  const std::string initial = GetMySqlPassword(rt);
  auto answer = rt.ui.InputBox(ChangeCaption(rt),
                               Lang(rt, "message/confirmMySqlPasswordTip", "请输入新密码:"),
                               initial, /*masked=*/true);
  if (!answer) return PasswordOutcome::kCancelled;
  return ChangeMySqlPasswordOutcome(rt, *answer);
}

bool ChangeMySqlPassword(Runtime& rt, const std::string& newPassword) {
  return ChangeMySqlPasswordOutcome(rt, newPassword) == PasswordOutcome::kChanged;
}

PasswordOutcome ChangeMySqlPasswordOutcome(Runtime& rt, const std::string& newPassword) {
  // The change is made through the server itself, so any status but running stops here, before the
  // old password is read.
  if (GetServiceStatus(rt, rt.records().mysql.ServiceName) != kStatusRunning) {
    TraceLog(rt, "> ChangeMySqlPassword fail, mysql is stop. ", kNoValue);
    rt.ui.ShowMessage(Lang(rt, "message/changeMySqlPasswordFailBeforeRunMysql",
                           "更改数据库密码失败，MySql 服务器没有运行，请先启动服务再试。"));
    return PasswordOutcome::kFailed;
  }
  const std::string oldPassword = GetMySqlPassword(rt);
  TraceLog(rt, "> ChangeMySqlPassword", kNoValue);
  // This comparison comes before the validity test, so an empty answer to an empty current
  // password ends as kUnchanged, without the message a refused password brings.
  if (newPassword == oldPassword) {
    TraceLog(rt, "  Change mySql password faild, because new password is the same as old password.",
             kNoValue);
    return PasswordOutcome::kUnchanged;
  }
  if (!IsAcceptablePassword(newPassword)) {
    TraceLog(rt, "  Change MySql Password refused: empty, too long or control characters",
             kNoValue);
    rt.ui.ShowMessage(Lang(rt, "message/invalidMySqlPassword",
                           "新密码不能为空，不能超过 1024 个字节，也不能包含换行符等控制字符。"));
    return PasswordOutcome::kFailed;
  }

  const ServerPasswordChange server = ChangeServerPassword(rt, oldPassword, newPassword);
  if (!server.verified) {
    TraceLog(rt, "  Change MySql Password fail", kNoValue);
    // An empty list means that no account took the new password. Otherwise the message has to
    // spell the password out, because the files keep the old one and the user needs the new one to
    // get in.
    if (server.changed.empty()) {
      rt.ui.ShowMessage(Lang(rt, "message/changeMySqlPasswordFail", "更改数据库密码失败。") +
                        server.error);
    } else {
      rt.ui.ShowMessage(Format(
          Lang(rt, "message/changeMySqlPasswordUnverified",
               "数据库服务器已接受账号 %s 的新密码（可能在服务重启后才生效），但用新密码登录失败："
               "%s。产品配置文件没有更改，请记下新密码：%s"),
          {JoinList(server.changed), server.checkError, newPassword}));
    }
    return PasswordOutcome::kFailed;
  }

  // The server now holds the new password for root: the configuration files
  // are its only record, so they follow even when another account lagged.
  std::vector<std::string> failedFiles;
  // The loop goes on after a failure, so one file that cannot be written does not keep the others
  // on the old password.
  for (const auto& file : PasswordTargetFiles(rt))
    if (!UpdateMySqlPassword(rt, file, newPassword)) failedFiles.push_back(file);

  if (!server.unchanged.empty()) {
    rt.ui.ShowMessage(
        Format(Lang(rt, "message/changeMySqlPasswordPartly",
                    "数据库密码只更改了一部分：账号 %s 已使用新密码，账号 %s "
                    "未能更改：%s。请记下新密码：%s"),
               {JoinList(server.changed), JoinList(server.unchanged), server.error, newPassword}));
  }
  if (!failedFiles.empty()) {
    rt.ui.ShowMessage(
        Format(Lang(rt, "message/changeMySqlPasswordFileFail",
                    "数据库密码已经更改，但以下配置文件未能写入新密码：%s。请手动写入新密码：%s"),
               {JoinList(failedFiles), newPassword}));
  }
  // kChanged needs every account and every file to have followed. With three files, one of them
  // not writable, the result is kFailed although the server already uses the new password.
  return server.unchanged.empty() && failedFiles.empty() ? PasswordOutcome::kChanged
                                                         : PasswordOutcome::kFailed;
}

bool UpdateMySqlPassword(const Setup& rt, const std::string& file, const std::string& password) {
  TraceLog(rt, "> UpdateMySqlPassword", ", configFile: " + file);
  bool result = false;
  try {
    std::vector<std::string> lines = ReadLines(file);
    if (lines.empty()) return false;
    for (auto& line : lines) {
      // Only the first uncommented line that contains the name is replaced, and it is replaced
      // whole. With no such line the result stays false and the caller reports the file.
      if (line.find(kPasswordName) == std::string::npos || IsCommentLine(line)) continue;
      line = PhpPasswordLine(password);
      result = true;
      break;
    }
    WriteLines(file, lines);
  } catch (const FileError&) {
    TraceLog(rt, "   Can not open file.", kNoValue);
    result = false;  // a line replaced only in memory records nothing
  }
  return result;
}

}  // namespace qx
