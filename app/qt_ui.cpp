#include "app/qt_ui.h"

#include <QCoreApplication>
#include <QThread>

#include "app/gui_handover.h"
#include "app/mainform.h"
#include "base/records_owner.h"
#include "dialogs/desktop.h"
#include "dialogs/qt_text.h"

namespace qx {

bool QtUi::OnGuiThread() const {
  return QThread::currentThread() == QCoreApplication::instance()->thread();
}

void QtUi::RunOnGui(const std::function<void()>& f) {
  if (OnGuiThread()) {
    f();
    return;
  }
  QObject* context = window_ ? static_cast<QObject*>(window_.data()) : QCoreApplication::instance();
  const LendRecordsWhileWaiting lend;  // the window reads them while this thread waits
  RunOnGuiAndWait(context, f);
}

void QtUi::AppendToMessager(const std::string& text) {
  if (!window_) return;
  if (OnGuiThread()) {
    window_->AppendToMessager(text);
    return;
  }
  // Queued without waiting: lines keep their order with every later call,
  // which travels through the same queue.
  QPointer<TMainForm> w = window_;
  PostToGui(window_.data(), [w, text] {
    if (w) w->AppendToMessager(text);
  });
}

bool QtUi::Confirm(const std::string& text) {
  bool answer = false;
  RunOnGui([&] {
    answer = desktop_.Confirm(window_, window_ ? window_->windowTitle() : QString(), Q(text));
  });
  return answer;
}

void QtUi::ShowMessage(const std::string& text) {
  RunOnGui([&] {
    desktop_.ShowMessage(window_, window_ ? window_->windowTitle() : QString(), Q(text));
  });
}

std::optional<std::string> QtUi::InputBox(const std::string& caption, const std::string& prompt,
                                          const std::string& initial, bool masked) {
  std::optional<std::string> answer;
  RunOnGui([&] {
    auto typed = desktop_.InputBox(window_, Q(caption), Q(prompt), Q(initial), masked);
    if (typed) answer = Utf8(*typed);
  });
  return answer;
}

void QtUi::RefreshAuthPanel() {
  RunOnGui([&] {
    // Start-up applies the whole window once it ends; until then the GUI
    // thread reads no record.
    if (window_ && window_->StartupDone()) window_->RefreshAuthPanel();
  });
}

void QtUi::StatusChanged() {
  RunOnGui([&] {
    if (window_ && window_->StartupDone()) window_->RefreshStatusIndicators();
  });
}

}  // namespace qx
