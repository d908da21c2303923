/*
 * Shows log files in tabs and follows them as they grow. ReadLoop polls the files on its own
 * thread and posts each finding to the GUI thread, where Apply or ShowOneLine changes the tab; the
 * widgets are touched on the GUI thread alone. The same index picks a source, its tail and its
 * edit, so sources_ and edits_ must not change once the reader runs. The two buttons work through
 * the hooks and are greyed while the main window cannot act.
 */
#include "app/log_window.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QTextBlock>
#include <QTextCursor>
#include <QTimer>
#include <QVBoxLayout>
#include <chrono>
#include <memory>

#include "app/gui_handover.h"
#include "app/panel_text.h"
#include "base/format.h"
#include "dialogs/qt_text.h"

namespace qx {

namespace {

const char* const kTabNames[] = {"LogViewWebServer", "LogViewDatabase", "LogViewPhp"};

// The look of an error line: the whole line tinted, so that it stands out
// when scrolling through two thousand others.
void MarkError(QTextCursor& cursor) {
  // Formats the block the cursor stands in and the text inserted next, so it must come before the
  // line's insertText.
  QTextBlockFormat block;
  block.setBackground(QColor(255, 228, 228));
  cursor.setBlockFormat(block);
  QTextCharFormat chars;
  chars.setForeground(QColor(160, 0, 0));
  cursor.setCharFormat(chars);
}

}  // namespace

LogWindow::LogWindow(std::vector<Source> sources, Captions captions, Hooks hooks, QWidget* parent,
                     int pollMs)
    : QWidget(parent, Qt::Window),
      sources_(std::move(sources)),
      captions_(std::move(captions)),
      hooks_(std::move(hooks)),
      pollMs_(pollMs) {
  setObjectName("LogWindow");
  setWindowTitle(captions_.title);
  resize(900, 560);

  auto* layout = new QVBoxLayout(this);
  tabs_ = new QTabWidget(this);
  tabs_->setObjectName("LogTabs");
  layout->addWidget(tabs_, 1);
  for (size_t i = 0; i < sources_.size(); ++i) {
    auto* edit = new QPlainTextEdit(tabs_);
    // The object name goes by the source's position, the caption below by its kind.
    edit->setObjectName(kTabNames[i % 3]);
    edit->setReadOnly(true);
    edit->setLineWrapMode(QPlainTextEdit::NoWrap);
    // The view never holds more than a run's last lines, however long it stays open.
    edit->setMaximumBlockCount(static_cast<int>(LogTailLimits{}.maxLines));
    QFont mono = edit->font();
    mono.setFamily("Consolas");
    mono.setStyleHint(QFont::Monospace);
    edit->setFont(mono);
    tabs_->addTab(edit, captions_.tabs[static_cast<size_t>(sources_[i].kind)]);
    edits_.push_back(edit);
  }

  auto* row = new QHBoxLayout;
  openFolder_ = new QPushButton(captions_.openFolder, this);
  openFolder_->setObjectName("ButtonOpenLogFolder");
  copyReport_ = new QPushButton(captions_.copyReport, this);
  copyReport_->setObjectName("ButtonCopyReport");
  status_ = new QLabel(this);
  status_->setObjectName("LogReportStatus");
  row->addWidget(openFolder_);
  row->addWidget(copyReport_);
  row->addWidget(status_, 1);
  layout->addLayout(row);
  connect(openFolder_, &QPushButton::clicked, this, [this] { OpenFolderClick(); });
  connect(copyReport_, &QPushButton::clicked, this, [this] { CopyReportClick(); });

  // The buttons follow the main window: nothing of theirs runs while an
  // operation owns the records.
  buttonTimer_ = new QTimer(this);
  connect(buttonTimer_, &QTimer::timeout, this, [this] { UpdateButtons(); });
  buttonTimer_->start(250);
  UpdateButtons();

  // Started last: the reader uses the sources, captions and edits filled in above.
  reader_ = std::thread([this] { ReadLoop(); });
}

LogWindow::~LogWindow() {
  {
    // Set under the mutex, so the reader cannot test stop_, miss the notification and then sleep a
    // whole interval.
    const std::lock_guard<std::mutex> hold(mutex_);
    stop_ = true;
  }
  stopPolls_ = true;
  wake_.notify_all();
  // Calls the reader queued before this point die with the window (their context).
  if (reader_.joinable()) reader_.join();
}

void LogWindow::ReadLoop() {
  std::vector<LogTail> tails;
  for (const Source& s : sources_) {
    tails.emplace_back(s.path, s.kind);
    tails.back().StopWhen(&stopPolls_);
  }
  // Whether a tab has had its first result. That one is posted even if the poll reports no change,
  // so that no tab stays without an answer.
  std::vector<bool> said(sources_.size(), false);
  for (;;) {
    for (size_t i = 0; i < tails.size(); ++i) {
      if (sources_[i].path.empty()) {
        // A source without a path gets its notice once and is never polled.
        if (said[i]) continue;
        said[i] = true;
        PostToGui(this,
                  [this, i] { ShowOneLine(edits_[i], captions_.noFile, sources_[i].folder); });
        continue;
      }
      // Shared, because the queued call runs after this pass has moved on, and std::function needs
      // a capture it can copy.
      auto update = std::make_shared<LogUpdate>(tails[i].Poll());
      // The poll may have been cut short by the destructor; its result is dropped.
      if (stopPolls_) return;
      if (!update->Changed() && said[i]) continue;
      said[i] = true;
      PostToGui(this, [this, i, update] { Apply(i, *update); });
    }
    std::unique_lock<std::mutex> lock(mutex_);
    // Returns the predicate's value: true ends the thread at once, false means the interval has
    // passed and the next round is due.
    if (wake_.wait_for(lock, std::chrono::milliseconds(pollMs_), [this] { return stop_; })) {
      return;
    }
  }
}

void LogWindow::ShowOneLine(QPlainTextEdit* edit, const std::string& format,
                            const std::string& path) {
  // Replaces whatever the tab held, log lines included.
  edit->setPlainText(DecodePanelBytes(Format(format, {path})));
  ++applied_;
}

void LogWindow::Apply(size_t tab, const LogUpdate& update) {
  QPlainTextEdit* edit = edits_[tab];
  const std::string& path = sources_[tab].path;
  if (update.state == LogState::kMissing) return ShowOneLine(edit, captions_.missing, path);
  if (update.state == LogState::kUnreadable) return ShowOneLine(edit, captions_.unreadable, path);
  // The lines that follow then start the view afresh instead of being appended.
  if (update.reset) edit->clear();
  QTextCursor cursor(edit->document());
  cursor.movePosition(QTextCursor::End);
  // Groups the inserts into one edit, so the view is not updated line by line.
  cursor.beginEditBlock();
  // An empty document already has one block. Two lines put into it make two blocks: the first
  // fills the one there, and only the second inserts its own.
  bool first = edit->document()->isEmpty();
  for (const LogLine& line : update.lines) {
    // Plain formats are passed because a new block would otherwise take on the tint of an error
    // line before it.
    if (!first) cursor.insertBlock(QTextBlockFormat(), QTextCharFormat());
    first = false;
    if (line.error) MarkError(cursor);
    cursor.insertText(DecodePanelBytes(line.text));
  }
  cursor.endEditBlock();
  // The newest line in view, as a log is read, from its beginning: a long
  // line's end would scroll every line's start out of sight.
  edit->moveCursor(QTextCursor::End);
  edit->moveCursor(QTextCursor::StartOfBlock);
  edit->verticalScrollBar()->setValue(edit->verticalScrollBar()->maximum());
  edit->horizontalScrollBar()->setValue(0);
  ++applied_;
}

void LogWindow::UpdateButtons() {
  // A missing hook counts as no.
  const bool may = hooks_.mayAct && hooks_.mayAct();
  openFolder_->setEnabled(may);
  copyReport_->setEnabled(may && !reportRunning_);
}

void LogWindow::OpenFolderClick() {
  const int tab = tabs_->currentIndex();
  // Asked again here, as the button's state can be a timer tick (250 ms) old.
  if (tab < 0 || !hooks_.mayAct || !hooks_.mayAct()) return;
  hooks_.openFolder(sources_[static_cast<size_t>(tab)].folder);
}

void LogWindow::CopyReportClick() {
  if (reportRunning_ || !hooks_.mayAct || !hooks_.mayAct()) return;
  // Set before the hook is called, so that done clears it even if it runs before buildReport
  // returns.
  reportRunning_ = true;
  status_->clear();
  // Turns null if the window is destroyed while the report is being built; done then does nothing.
  QPointer<LogWindow> self(this);
  hooks_.buildReport([self](const std::string& report) {
    if (!self) return;
    // Empty: cut short by an operation or the end; nothing is copied.
    if (!report.empty()) {
      QGuiApplication::clipboard()->setText(DecodePanelBytes(report));
      self->status_->setText(self->captions_.reportCopied);
    }
    self->reportRunning_ = false;
    self->UpdateButtons();
  });
  // Greys the copy button now rather than at the next tick.
  UpdateButtons();
}

}  // namespace qx
