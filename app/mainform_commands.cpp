// The menu commands: dialogs, folders, services, scripts, backup, help pages.
#include <QPushButton>

#include "app/addresses.h"
#include "app/mainform.h"
#include "base/command_runner.h"
#include "base/panel.h"
#include "base/status_words.h"
#include "dialogs/authconfigdialog.h"
#include "dialogs/configportdialog.h"
#include "dialogs/desktop.h"
#include "flows/db_password.h"
#include "flows/site_actions.h"
#include "services/service_control.h"

namespace qx {

// Turns menu choices into one of three things: a folder or page opened at once, a modal dialog, or
// longer work handed to RunOperation. The gate decides whether such work may start, so handlers
// that ask nothing of the user first can call RunOperation directly and are simply refused. Folder
// and port choices are read from the runtime's records at the moment of the click.
void TMainForm::OpenFolder(const std::string& folder) {
  // The program folder holds no blanks (the install-path check), so the path
  // needs no quotes.
  Guarded([&] { OpenFolderInExplorer(rt_, folder); });
}

void TMainForm::MenuItemRunCommandsClick() {
  // Asked before the box opens, so nobody types a command that would then be refused.
  if (!gate_->MayStart()) return;
  const auto typed = rt_.ui.InputBox(
      Lang(rt_, "message/runCommands", "执行命令"),
      Lang(rt_, "message/inputCommandTip",
           "请输入要执行的命令(不支持IO重定向)，例如：cmd.exe /c \"echo Hello world!\""),
      "", false);
  if (!typed) return;
  // The lambda takes its own copy, because this handler returns while the command may still be
  // running.
  const std::string command = *typed;
  // The gate asks again: much may have happened while the box was open.
  RunOperation(
      [this, command] {
        PrintMessage(rt_, "");
        PrintMessage(rt_, "> " + Lang(rt_, "message/startRunCommands", "开始执行命令："));
        // With no time limit the operation lasts as long as the command does, and its lines reach
        // the panel only after it ends.
        const CommandOutput output = ExecuteCommand(
            rt_, command, {.wait = true, .hideWindow = false, .timeLimit = TimeLimit::kNone});
        for (const auto& line : output.lines) PrintMessage(rt_, line);
        PrintMessage(rt_, "* " + Lang(rt_, "message/commandComplete", "命令执行完毕。"));
      },
      nullptr);
}

void TMainForm::MenuItem2Click() {
  // The pointer stays null until SetDialogs has been called.
  if (portDialog_ && gate_->MayStart()) desktop_.RunModal(portDialog_);
}

void TMainForm::MenuItemViewServiceClick() {
  Guarded([&] { OpenServicesConsole(rt_); });
}

void TMainForm::MenuItemUninstallServiceClick() {
  if (!gate_->MayStart()) return;
  ButtonRun->setEnabled(false);
  RefreshAuthPanel();
  PrintMessage(rt_, "");
  // Whatever the outcome, the window shows the stopped state afterwards.
  RunOperation([this] { UninstallServices(rt_); }, [this](bool) { SetStoppedState(); });
}

void TMainForm::MenuItemChangeAuthAccountClick() {
  // Shares the access row's handler, which does the gate and null checks itself.
  apacheAuthChangeBtnClick();
}

void TMainForm::MenuItemConfirmMysqlPasswordClick() {
  RunOperation([this] { ConfirmMySqlPassword(rt_); }, nullptr);
}

void TMainForm::MenuItemProductLogClick() {
  OpenFolder(IsAllInOne(rt_) ? rt_.records().quorixProduct.LogDir : rt_.records().product.LogDir);
}

void TMainForm::MenuItemProductProLogClick() {
  // An all-in-one installation has one log folder per product; otherwise this entry means the
  // professional edition's folder, and ApplyCaptions hides it when ProVersion is empty.
  OpenFolder(IsAllInOne(rt_) ? rt_.records().pomerelProduct.LogDir
                             : rt_.records().product.ProLogDir);
}

void TMainForm::MenuItemAll3LogClick() {
  // Needs no IsAllInOne test: ApplyCaptions shows this entry only for an all-in-one installation.
  OpenFolder(rt_.records().tavolineProduct.LogDir);
}
void TMainForm::MenuItemApacheLogClick() {
  OpenFolder(rt_.records().apache.LogDir);
}
void TMainForm::MenuItemMysqlLogClick() {
  OpenFolder(rt_.records().mysql.BaseDir);
}
void TMainForm::MenuItemPhpLogClick() {
  OpenFolder(rt_.records().php.LogDir);
}

void TMainForm::MenuItemInitBatClick() {
  // Without a script file configured the click does nothing, silently.
  if (rt_.records().product.InitBatFile.empty()) return;
  RunOperation([this] { InitBatCommand(rt_); }, nullptr);
}

void TMainForm::MenuItemDatabaseClick() {
  // The page is served by Apache and works on the database, so one running service is not enough.
  if (BothServicesRunning(rt_)) {
    OpenUrl("http://127.0.0.1:" + std::to_string(rt_.records().apache.Port) + "/adminer");
  } else {
    Message(Lang(rt_, "message/stopSuccessfully", "服务已经停止，点击“启动”按钮来启动服务。"));
  }
}

void TMainForm::MenuItemBackupClick() {
  // The refusals come at once, before anything locks the window.
  if (const std::optional<std::string> why = BackupUnavailable(rt_)) {
    Message(*why);
    return;
  }
  RunOperation([this] { BackupAndOffer(rt_); }, nullptr);
}

void TMainForm::MenuItemOfficialHelpClick() {
  // The maker's site is the fallback when the setting gives no help address.
  OpenUrl(IniValue("product/helpdocument", kMakerSiteUrl));
}
void TMainForm::MenuItemXamppClick() {
  OpenUrl(kXamppPageUrl);
}
void TMainForm::MenuItemFlowChartClick() {
  OpenUrl(kFlowChartUrl);
}
void TMainForm::MenuItemFaqClick() {
  OpenUrl(IniValue("product/feedback", kMakerSiteUrl));
}
void TMainForm::MenuItemForumClick() {
  OpenUrl(IniValue("product/forum", kMakerSiteUrl));
}

}  // namespace qx
