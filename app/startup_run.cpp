#include "app/startup_run.h"

#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <memory>

#include "app/operation_gate.h"
#include "base/trace.h"

namespace qx {

StartUpRun::StartUpRun(QWidget* widget, Window& window, OperationGate& gate, Runtime& rt)
    : QObject(widget), widget_(widget), window_(window), gate_(gate), rt_(rt) {
  widget_->installEventFilter(this);
}

bool StartUpRun::MayRun() const {
  return !done_ && !terminationRequested_ && !awaitsPaint_ && !gate_.Busy();
}

void StartUpRun::Run() {
  if (!MayRun()) return;
  Steps();
}

void StartUpRun::RunAfterFirstPaint(std::function<void()> first) {
  if (!MayRun()) return;
  awaitsPaint_ = true;
  first_ = std::move(first);
  gate_.LockAhead();
  // A window that is never painted (started minimised, say) still starts up.
  constexpr int kPaintWaitMs = 500;
  QTimer::singleShot(kPaintWaitMs, this, [this] { BeginAfterPaint(); });
}

bool StartUpRun::eventFilter(QObject* watched, QEvent* event) {
  // After this frame has reached the screen, not before: the steps begin
  // from the event loop, once the paint has been handled.
  if (awaitsPaint_ && watched == widget_ && event->type() == QEvent::Paint)
    QTimer::singleShot(0, this, [this] { BeginAfterPaint(); });
  return QObject::eventFilter(watched, event);
}

void StartUpRun::BeginAfterPaint() {
  if (!awaitsPaint_) return;
  awaitsPaint_ = false;
  if (auto first = std::move(first_)) first();
  Steps();
}

void StartUpRun::Steps() {
  auto proceed = std::make_shared<bool>(false);
  // The window is on screen meanwhile; its controls stay locked, and the GUI
  // thread reads no record until the steps have ended.
  gate_.StartStartUp(
      [this, proceed] { *proceed = window_.StartUpSteps(); },
      [this, proceed](const std::optional<std::string>& error) { Finish(!error && *proceed); });
}

void StartUpRun::Finish(bool proceed) {
  if (!proceed) {
    // A check that ends the program: nothing is saved on the way out. The
    // program ends once whatever error ended start-up has been shown.
    terminationRequested_ = true;
    return;
  }
  done_ = true;
  TraceLog(rt_, "> StartUp done", kNoValue);
  window_.TakeStartUpState();
}

}  // namespace qx
