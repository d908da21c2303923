// The log view, opened from the Logs menu, and the support report it copies.
#include <QPointer>
#include <atomic>
#include <memory>

#include "app/gui_handover.h"
#include "app/job_worker.h"
#include "app/log_window.h"
#include "app/mainform.h"
#include "app/message_panel.h"
#include "app/runtime_copy.h"
#include "base/language.h"
#include "base/records_owner.h"
#include "base/ui.h"
#include "dialogs/qt_text.h"
#include "flows/support_report.h"
#include "platform/host_name.h"
#include "services/log_files.h"

namespace qx {

void TMainForm::MenuItemViewLogsClick() {
  if (logWindow_) {
    logWindow_->showNormal();
    logWindow_->raise();
    logWindow_->activateWindow();
    return;
  }
  const std::array<LogFile, 3> logs = FindLogFiles(rt_.records(), HostName());
  std::vector<LogWindow::Source> sources;
  for (const LogFile& log : logs) sources.push_back({log.kind, log.path, log.folder});

  auto T = [this](const char* key, const char* def) { return LangIn(&captions_, key, def); };
  LogWindow::Captions captions;
  captions.title = Q(T("ui/logWindowTitle", "日志"));
  captions.tabs = {Q(T("ui/logTabApache", "Apache 错误日志")),
                   Q(T("ui/logTabMysql", "Mysql 错误日志")), Q(T("ui/logTabPhp", "PHP 错误日志"))};
  captions.openFolder = Q(T("ui/logOpenFolder", "打开日志目录"));
  captions.copyReport = Q(T("ui/copyReport", "复制诊断报告"));
  captions.reportCopied = Q(T("ui/reportCopied", "诊断报告已复制到剪贴板。"));
  captions.missing = T("ui/logMissing", "日志文件不存在：%s");
  captions.unreadable = T("ui/logUnreadable", "无法读取日志文件：%s");
  captions.noFile = T("ui/logNoFile", "配置中没有指定日志文件，请查看日志目录：%s");

  LogWindow::Hooks hooks;
  hooks.mayAct = [this] { return gate_->MayTouchRecords(); };
  hooks.openFolder = [this](const std::string& folder) {
    if (gate_->MayTouchRecords()) OpenFolder(folder);
  };
  hooks.buildReport = [this](std::function<void(const std::string&)> done) {
    if (!gate_->MayTouchRecords()) return;
    SupportReportInput input;
    input.panelLines = MemoMessager->LastLines(kReportPanelLines);
    // Built from a copy of the records, off the GUI thread, as a job that
    // only watches: the window stays unlocked, and the report promises no
    // panel line, so the copy's lines and boxes go nowhere.
    struct Job {
      SilentUi silent;
      std::unique_ptr<Runtime> rt;
      std::string report;
    };
    auto job = std::make_shared<Job>();
    job->rt = CopyRuntime(rt_, job->silent);
    // The gate's cut is the copy's own: the report stops between its steps,
    // and the command under way (each may take the whole command bound) is
    // ended, as its commands change nothing.
    job->rt->cutEndsEveryCommand = true;
    std::shared_ptr<std::atomic<bool>> cut(job, &job->rt->cutRequested);
    gate_->WatchBegun(cut);
    QPointer<TMainForm> self(this);
    gate_->Worker().Post([self, job, input, done = std::move(done)] {
      {
        const RecordsHold hold(job->rt->recordsOwner());
        job->report = BuildSupportReport(*job->rt, input);
      }
      PostToGui(self, [self, job, done] {
        self->gate_->WatchEnded();
        // A report cut short is not copied: it would miss what was cut.
        done(job->rt->cutRequested ? std::string() : job->report);
      });
    });
  };
  logWindow_ = new LogWindow(std::move(sources), std::move(captions), std::move(hooks), this);
  logWindow_->setAttribute(Qt::WA_DeleteOnClose);
  logWindow_->show();
}

}  // namespace qx
