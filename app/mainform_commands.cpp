// The menu commands: dialogs, folders, services, scripts, backup, help pages.
#include <QPushButton>

#include "app/addresses.h"
#include "app/mainform.h"
#include "base/command_runner.h"
#include "base/panel.h"
#include "dialogs/authconfigdialog.h"
#include "dialogs/configportdialog.h"
#include "dialogs/desktop.h"
#include "flows/db_password.h"
#include "services/service_control.h"
#include "site/backup.h"

namespace qx {

void TMainForm::OpenFolder(const std::string& folder) {
  // The program folder holds no blanks (the install-path check), so the path
  // needs no quotes.
  Guarded([&] { ExecuteCommand(rt_, "explorer " + folder, false, false); });
}

void TMainForm::MenuItemRunCommandsClick() {
  const auto typed = rt_.ui.InputBox(
      Lang(rt_, "message/runCommands", "执行命令"),
      Lang(rt_, "message/inputCommandTip",
           "请输入要执行的命令(不支持IO重定向)，例如：cmd.exe /c \"echo Hello world!\""),
      "", false);
  if (!typed) return;
  const std::string command = *typed;
  RunOperation(
      [this, command] {
        PrintMessage(rt_, "");
        PrintMessage(rt_, "> " + Lang(rt_, "message/startRunCommands", "开始执行命令："));
        const CommandOutput output = ExecuteCommand(rt_, command, true, false);
        for (const auto& line : output.lines) PrintMessage(rt_, line);
        PrintMessage(rt_, "* " + Lang(rt_, "message/commandComplete", "命令执行完毕。"));
      },
      nullptr);
}

void TMainForm::MenuItem2Click() {
  if (portDialog_) desktop_.RunModal(portDialog_);
}

void TMainForm::MenuItemViewServiceClick() {
  Guarded([&] { RunShellCommand(rt_, "start services.msc"); });
}

void TMainForm::MenuItemUninstallServiceClick() {
  ButtonRun->setEnabled(false);
  RefreshAuthPanel();
  PrintMessage(rt_, "");
  // Whatever the outcome, the window shows the stopped state afterwards.
  RunOperation([this] { UninstallServices(rt_); }, [this](bool) { SetStoppedState(); });
}

void TMainForm::MenuItemChangeAuthAccountClick() {
  apacheAuthChangeBtnClick();
}

void TMainForm::MenuItemConfirmMysqlPasswordClick() {
  RunOperation([this] { ConfirmMySqlPassword(rt_); }, nullptr);
}

void TMainForm::MenuItemProductLogClick() {
  OpenFolder(rt_.product.Id == "all" ? rt_.quorixProduct.LogDir : rt_.product.LogDir);
}

void TMainForm::MenuItemProductProLogClick() {
  OpenFolder(rt_.product.Id == "all" ? rt_.pomerelProduct.LogDir : rt_.product.ProLogDir);
}

void TMainForm::MenuItemAll3LogClick() {
  OpenFolder(rt_.tavolineProduct.LogDir);
}
void TMainForm::MenuItemApacheLogClick() {
  OpenFolder(rt_.apache.LogDir);
}
void TMainForm::MenuItemMysqlLogClick() {
  OpenFolder(rt_.mysql.BaseDir);
}
void TMainForm::MenuItemPhpLogClick() {
  OpenFolder(rt_.php.LogDir);
}

void TMainForm::MenuItemInitBatClick() {
  if (rt_.product.InitBatFile.empty()) return;
  RunOperation(
      [this] {
        if (InitBat(rt_)) {
          const std::string question = Format(
              Lang(rt_, "message/initBatSuccessfully", "成功生成批处理文件，是否到%s目录下查看？"),
              {rt_.product.BinDir});
          if (rt_.ui.Confirm(question))
            ExecuteCommand(rt_, "explorer " + rt_.product.BinDir, false, false);
        } else {
          rt_.ui.ShowMessage(Lang(rt_, "message/runFailed", "执行失败。"));
        }
      },
      nullptr);
}

void TMainForm::MenuItemDatabaseClick() {
  if (rt_.apache.Status == "running" && rt_.mysql.Status == "running") {
    OpenUrl("http://127.0.0.1:" + std::to_string(rt_.apache.Port) + "/adminer");
  } else {
    Message(Lang(rt_, "message/stopSuccessfully", "服务已经停止，点击“启动”按钮来启动服务。"));
  }
}

void TMainForm::MenuItemBackupClick() {
  if (rt_.product.BackFile.empty()) {
    Message(Lang(rt_, "message/nobackupfile", "备份功能此版本不可用"));
    return;
  }
  if (rt_.apache.Status != "running" || rt_.mysql.Status != "running") {
    Message(Lang(rt_, "message/backupWithServerNotRunning",
                 "备份失败，因为服务没有运行，请启动服务后进行备份。"));
    return;
  }
  RunOperation(
      [this] {
        std::string folder;
        RunBackup(rt_, folder);
        if (!folder.empty()) {
          const std::string question = Format(
              Lang(rt_, "message/backupCompleteTip", "成功备份到%s目录, 是否进入该目录查看？"),
              {folder});
          if (rt_.ui.Confirm(question)) ExecuteCommand(rt_, "explorer " + folder, false, false);
        } else {
          rt_.ui.ShowMessage(Lang(rt_, "message/backupFailed", "备份失败，详情参见面板输出信息。"));
        }
      },
      nullptr);
}

void TMainForm::MenuItemOfficialHelpClick() {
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
