#pragma once
// The log view: one read-only tab a log (web server, database, PHP), each
// showing its server's current run and following the file while the window
// is open, with a button that opens the log's folder and one that copies the
// support report.
//
// Threads: the files are read on a thread of the window's own, never on the
// GUI thread (a log on a slow disk or a poll that meets a huge file must not
// freeze anything); what a poll found reaches the tabs as a queued call. The
// reader touches no record: the paths are given at construction. The report
// and the folder are the main window's business (hooks), since they run
// commands and read the records.
#include <QString>
#include <QWidget>
#include <array>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/log_tail.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QTimer;

namespace qx {

class LogWindow : public QWidget {
  Q_OBJECT
 public:
  struct Source {
    LogKind kind = LogKind::kWebServer;
    std::string path;  // empty: the configuration names no file
    std::string folder;
  };
  // In the user's language, taken by the main window from its captions.
  struct Captions {
    QString title;
    std::array<QString, 3> tabs;
    QString openFolder, copyReport, reportCopied;
    std::string missing, unreadable, noFile;  // formats with one %s: the path
  };
  struct Hooks {
    // Whether the main window can act now (no operation under way).
    std::function<bool()> mayAct;
    std::function<void(const std::string& folder)> openFolder;
    // Starts building the report; done runs on the GUI thread with the text
    // once it is built, or with nothing when it was cut short.
    std::function<void(std::function<void(const std::string&)> done)> buildReport;
  };

  LogWindow(std::vector<Source> sources, Captions captions, Hooks hooks, QWidget* parent = nullptr,
            int pollMs = 1000);
  ~LogWindow() override;

  // How many polls have been applied to the tabs, for tests that wait on them.
  int AppliedPolls() const { return applied_; }

 private:
  void ReadLoop();
  void Apply(size_t tab, const LogUpdate& update);
  void ShowOneLine(QPlainTextEdit* edit, const std::string& format, const std::string& path);
  void UpdateButtons();
  void OpenFolderClick();
  void CopyReportClick();

  std::vector<Source> sources_;
  Captions captions_;
  Hooks hooks_;
  const int pollMs_;

  QTabWidget* tabs_ = nullptr;
  std::vector<QPlainTextEdit*> edits_;
  QPushButton* openFolder_ = nullptr;
  QPushButton* copyReport_ = nullptr;
  QLabel* status_ = nullptr;
  QTimer* buttonTimer_ = nullptr;
  bool reportRunning_ = false;
  int applied_ = 0;

  std::mutex mutex_;
  std::condition_variable wake_;
  bool stop_ = false;
  // Set with stop_: ends a poll under way between two blocks, so that closing
  // the view never waits for a long read.
  std::atomic<bool> stopPolls_{false};
  std::thread reader_;
};

}  // namespace qx
