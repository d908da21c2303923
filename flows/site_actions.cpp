/*
 * Runs the backup and script-generation commands and launches the system's folder and services
 * windows. BackupCommand first asks BackupUnavailable for a reason to refuse, then leaves the work
 * and the questions to BackupAndOffer. Failures are told in a message box and returned as false;
 * declining to open the folder still counts as success.
 */
#include "flows/site_actions.h"

#include "base/command_runner.h"
#include "base/format.h"
#include "base/status_words.h"
#include "site/backup.h"

namespace qx {

void OpenFolderInExplorer(const Runtime& rt, const std::string& folder) {
  // The program folder holds no blanks (the install-path check): no quotes.
  LaunchCommand(rt, "explorer " + folder, /*hideWindow=*/false);
}

void OpenServicesConsole(const Runtime& rt) {
  // Through the shell, hidden: "start" is one of its built-ins; the console
  // it opens shows itself.
  LaunchCommand(rt, ShellCommandLine("start services.msc"), /*hideWindow=*/true);
}

std::optional<std::string> BackupUnavailable(const Runtime& rt) {
  // Asked before the service status, so an edition without a backup script does not tell the user
  // to start services in vain.
  if (rt.records().product.BackFile.empty())
    return Lang(rt, "message/nobackupfile", "备份功能此版本不可用");
  if (!BothServicesRunning(rt))
    return Lang(rt, "message/backupWithServerNotRunning",
                "备份失败，因为服务没有运行，请启动服务后进行备份。");
  return std::nullopt;
}

bool BackupCommand(Runtime& rt) {
  if (const std::optional<std::string> why = BackupUnavailable(rt)) {
    rt.ui.ShowMessage(*why);
    return false;
  }
  return BackupAndOffer(rt);
}

bool BackupAndOffer(Runtime& rt) {
  // No result and an empty folder name are treated alike, as a failed backup.
  const std::string folder = RunBackup(rt).value_or("");
  if (folder.empty()) {
    rt.ui.ShowMessage(Lang(rt, "message/backupFailed", "备份失败，详情参见面板输出信息。"));
    return false;
  }
  if (rt.ui.Confirm(
          Format(Lang(rt, "message/backupCompleteTip", "成功备份到%s目录, 是否进入该目录查看？"),
                 {folder})))
    OpenFolderInExplorer(rt, folder);
  return true;
}

bool InitBatCommand(Runtime& rt) {
  // Without a script name the command ends silently: false here comes with no message, unlike the
  // failure below.
  if (rt.records().product.InitBatFile.empty()) return false;
  if (!InitBat(rt)) {
    rt.ui.ShowMessage(Lang(rt, "message/runFailed", "执行失败。"));
    return false;
  }
  if (rt.ui.Confirm(Format(
          Lang(rt, "message/initBatSuccessfully", "成功生成批处理文件，是否到%s目录下查看？"),
          {rt.records().product.BinDir})))
    OpenFolderInExplorer(rt, rt.records().product.BinDir);
  return true;
}

}  // namespace qx
