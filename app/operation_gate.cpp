#include "app/operation_gate.h"

#include <QApplication>
#include <QCoreApplication>
#include <QTimer>
#include <QWidget>

#include "app/gui_handover.h"
#include "app/job_worker.h"
#include "base/panel.h"
#include "base/records_owner.h"

namespace qx {

OperationGate::OperationGate(Runtime& rt, Window& window, QObject* parent)
    : QObject(parent), rt_(rt), window_(window), worker_(std::make_unique<JobWorker>()) {}

OperationGate::~OperationGate() {
  Shutdown();
}

bool OperationGate::ModalOpenOtherThan(const QWidget* dialog) const {
  const QWidget* modal = QApplication::activeModalWidget();
  return modal && modal != dialog;
}

bool OperationGate::MayStart() const {
  return window_.StartedUp() && !busy_ && !finishing_ && !closing_ && !shutDown_ &&
         !ModalOpenOtherThan(nullptr);
}

bool OperationGate::MayStartFrom(const QWidget* dialog) const {
  return window_.StartedUp() && !busy_ && !finishing_ && !closing_ && !shutDown_ &&
         !ModalOpenOtherThan(dialog);
}

bool OperationGate::MayTouchRecords() const {
  return window_.StartedUp() && !busy_ && !closing_ && !shutDown_ && !ModalOpenOtherThan(nullptr);
}

bool OperationGate::Start(std::function<void()> work, Done done) {
  if (!MayStart()) return false;
  return Post(std::move(work), std::move(done), true, nullptr, false);
}

bool OperationGate::StartFromDialog(QWidget* dialog, std::function<void()> work, Done done) {
  if (!MayStartFrom(dialog)) return false;
  return Post(std::move(work), std::move(done), false, dialog, true);
}

bool OperationGate::StartStartUp(std::function<void()> work, Done done) {
  if (window_.StartedUp() || (busy_ && !lockedAhead_) || finishing_ || shutDown_) return false;
  return Post(std::move(work), std::move(done), true, nullptr, false);
}

void OperationGate::WatchBegun(std::shared_ptr<std::atomic<bool>> cut) {
  if (closing_ || shutDown_) *cut = true;
  watches_.push_back(std::move(cut));
  SideJobBegun();
}

void OperationGate::WatchEnded() {
  // Ended watches are those cut or done; the list only grows by one per start.
  watches_.erase(watches_.begin());
  SideJobEnded();
}

void OperationGate::CutWatches() {
  for (const auto& cut : watches_) *cut = true;
}

void OperationGate::LockAhead() {
  if (busy_) return;
  busy_ = true;
  lockedAhead_ = true;
  window_.LockEntries(true);
}

bool OperationGate::Post(std::function<void()> work, Done done, bool showsError,
                         QPointer<QWidget> dialog, bool fromDialog) {
  done_ = std::move(done);
  dialog_ = dialog;
  fromDialog_ = fromDialog;
  const bool locked = busy_;
  busy_ = true;
  running_ = true;
  lockedAhead_ = false;
  if (!locked) window_.LockEntries(true);
  window_.JobBegins();
  // A wait that only watches gives way at once.
  CutWatches();
  // A poll under way finishes first; its result is then dropped, as the job
  // owns the records from here on.
  worker_->Post([this, work = std::move(work), showsError] {
    std::optional<RecordsHold> hold(std::in_place, rt_.recordsOwner());
    std::optional<std::string> error;
    try {
      work();
    } catch (const std::exception& e) {
      error = e.what();
    } catch (...) {
      error = "Unknown error";
    }
    // A notice held for the line the job was writing is due now.
    try {
      EndPanelLine(rt_);
    } catch (...) {
      // The panel is gone with the window; nobody is left to tell.
    }
    hold.reset();  // the records are the GUI thread's again before it hears of the end
    PostToGui(this, [this, error, showsError] { Finish(error, showsError); });
  });
  return true;
}

void OperationGate::Finish(const std::optional<std::string>& error, bool showsError) {
  running_ = false;
  busy_ = false;
  // Until the completion, the window's refresh and the error box are over,
  // nothing new starts and a close waits: the box is read before anything
  // ends the program.
  finishing_ = true;
  window_.LockEntries(false);
  Done done = std::move(done_);
  done_ = nullptr;
  const bool fromDialog = fromDialog_;
  const QPointer<QWidget> dialog = dialog_;
  dialog_ = nullptr;
  try {
    // A dialog's completion goes with the dialog.
    if (done && (!fromDialog || dialog)) done(error);
  } catch (const std::exception& e) {
    window_.ShowError(e.what());
  } catch (...) {
    window_.ShowError("Unknown error");
  }
  window_.JobEnded();
  // The error first: a box opened once the event loop has been told to end
  // returns at once, unseen.
  if (error && showsError) window_.ShowError(*error);
  finishing_ = false;
  if (window_.EndIfAsked()) return;
  window_.LockEntries(false);
  if (closePending_) {
    closePending_ = false;
    window_.CloseNow();
  }
}

bool OperationGate::DeferClose() {
  if (!busy_ && !finishing_) return false;
  closePending_ = true;
  // An operation that watches a cut of its own (the database repair, between
  // its steps) ends early rather than keep the closing window waiting.
  CutWatches();
  return true;
}

void OperationGate::WaitIdle() {
  while (busy_ || sideJobs_ > 0) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

bool OperationGate::WaitIdleFor(int ms) {
  // The job's end arrives as an event; the timer's wakes the wait at the
  // bound. The timer says when the bound has passed: a clock read beside it
  // may see it a little later, and the next wait would then have nothing left
  // to wake it.
  bool due = false;
  QTimer bound;
  bound.setSingleShot(true);
  bound.setTimerType(Qt::PreciseTimer);
  QObject::connect(&bound, &QTimer::timeout, [&due] { due = true; });
  bound.start(ms);
  while (running_ && !due) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  return !running_;
}

void OperationGate::Shutdown() {
  if (shutDown_) return;
  closing_ = true;
  CutWatches();
  // The worker may be waiting on a Ui call that only this thread can answer,
  // and a job's completion uses the window until it has run.
  while (running_ || sideJobs_ > 0) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  shutDown_ = true;
  worker_.reset();
}

}  // namespace qx
