/*
 * Carries the core's calls to the window, whichever thread they come from. Calls that need an
 * answer or a refresh go through one helper, which runs them directly on the GUI thread and
 * otherwise lends out the records and waits. Panel text is posted without waiting. The window's
 * parts must be attached before text or refreshes can reach them.
 */
#include "app/qt_ui.h"

#include <QCoreApplication>
#include <QThread>

#include "app/gui_handover.h"
#include "app/message_panel.h"
#include "base/records_owner.h"
#include "dialogs/desktop.h"
#include "dialogs/qt_text.h"

namespace qx {

void QtUi::Attach(QWidget* widget, Window& window, MessagePanel& panel) {
  widget_ = widget;
  window_ = &window;
  panel_ = &panel;
}

bool QtUi::OnGuiThread() const {
  return QThread::currentThread() == QCoreApplication::instance()->thread();
}

// window_ is a plain pointer, so widget_ is tested first; with no widget this is false, and a box
// opens without parent or title.
bool QtUi::BoxesStopped() const {
  return widget_ && window_->BoxesStopped();
}

QString QtUi::Title() const {
  return widget_ ? widget_->windowTitle() : QString();
}

void QtUi::RunOnGui(const std::function<void()>& f) {
  if (OnGuiThread()) {
    f();
    return;
  }
  QObject* context = widget_ ? static_cast<QObject*>(widget_.data()) : QCoreApplication::instance();
  const LendRecordsWhileWaiting lend;  // the window reads them while this thread waits
  RunOnGuiAndWait(context, f);
}

void QtUi::AppendToMessager(const std::string& text) {
  if (!panel_) return;
  if (OnGuiThread()) {
    panel_->Append(text);
    return;
  }
  // Queued without waiting: lines keep their order with every later call,
  // which travels through the same queue.
  QPointer<MessagePanel> panel = panel_;
  // The caller does not wait, so text is copied and the panel checked again when the lambda runs.
  PostToGui(panel_.data(), [panel, text] {
    if (panel) panel->Append(text);
  });
}

bool QtUi::Confirm(const std::string& text) {
  // Capturing this local by reference works because RunOnGui waits for the lambda.
  bool answer = false;
  RunOnGui([&] {
    if (!BoxesStopped()) answer = desktop_.Confirm(widget_, Title(), Q(text));
  });
  return answer;
}

void QtUi::ShowMessage(const std::string& text) {
  RunOnGui([&] {
    if (!BoxesStopped()) desktop_.ShowMessage(widget_, Title(), Q(text));
  });
}

std::optional<std::string> QtUi::InputBox(const std::string& caption, const std::string& prompt,
                                          const std::string& initial, bool masked) {
  std::optional<std::string> answer;
  RunOnGui([&] {
    if (BoxesStopped()) return;
    auto typed = desktop_.InputBox(widget_, Q(caption), Q(prompt), Q(initial), masked);
    // An empty entry still counts as an answer; only nullopt means none was given.
    if (typed) answer = Utf8(*typed);
  });
  return answer;
}

void QtUi::RefreshAuthPanel() {
  RunOnGui([&] {
    if (widget_) window_->AuthChanged();
  });
}

void QtUi::StatusChanged() {
  RunOnGui([&] {
    if (widget_) window_->StatusChanged();
  });
}

}  // namespace qx
