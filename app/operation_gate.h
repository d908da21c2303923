#pragma once
// Who may start work now. Every entry that starts an operation (a button, a
// menu entry or its shortcut, the notification-area menu, a dialog, the
// start-up) asks this gate, and every job runs through its one wrapper and
// comes back through its one finish path. Popups such as the tray menu are
// not blocked by Qt's modality; the gate is what blocks them.
//
// Threads: jobs run one at a time on the gate's worker, which owns the records
// while a job runs; the finish path runs on the GUI thread once the records
// are back.
#include <QObject>
#include <QPointer>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/runtime.h"

class QWidget;

namespace qx {

class JobWorker;

class OperationGate : public QObject {
  Q_OBJECT
 public:
  // What the gate asks of the window it guards.
  class Window {
   public:
    // Start-up has ended well: operations may start from here on.
    virtual bool StartedUp() const = 0;
    // Greys (or restores) every entry that starts work, the tray's included.
    virtual void LockEntries(bool locked) = 0;
    // A job is about to take the records.
    virtual void JobBegins() = 0;
    // A job has ended and its completion has run: the window shows what the
    // records now say.
    virtual void JobEnded() = 0;
    virtual void ShowError(const std::string& text) = 0;
    // True when the program must end now (a start-up check said so); the
    // window has then ended it.
    virtual bool EndIfAsked() = 0;
    // A close asked for during a job is due now.
    virtual void CloseNow() = 0;

   protected:
    ~Window() = default;
  };

  // Told the error that ended the work, if any.
  using Done = std::function<void(const std::optional<std::string>& error)>;

  OperationGate(Runtime& rt, Window& window, QObject* parent = nullptr);
  // Ends the jobs first (see Shutdown).
  ~OperationGate() override;

  // May an operation start now: start-up has ended, no job runs or is being
  // finished, no modal box or dialog is open, and the window is not closing.
  bool MayStart() const;
  // The same, for a job a modal dialog starts: the dialog itself is the only
  // modal window open.
  bool MayStartFrom(const QWidget* dialog) const;
  // True while the GUI thread may read and write the records: no job owns
  // them, no box or dialog is half-way through a handler, the window is open.
  bool MayTouchRecords() const;

  // Starts an operation when MayStart(); false (nothing runs) otherwise. done
  // runs on the GUI thread when work has ended; an error is shown by the
  // gate after done, unless the job is a dialog's.
  bool Start(std::function<void()> work, Done done);
  // A modal dialog's work: done is told the error and shows it itself; it is
  // dropped when the dialog is gone by then.
  bool StartFromDialog(QWidget* dialog, std::function<void()> work, Done done);
  // The start-up's own job: before start-up has ended, when nothing else runs.
  bool StartStartUp(std::function<void()> work, Done done);

  // Locks the entries before any job runs (start-up waiting for its paint).
  void LockAhead();

  bool Busy() const { return busy_ || finishing_; }
  // A job is posted and has not reported back: it may hold the records.
  bool JobRunning() const { return running_; }
  bool Closing() const { return closing_; }
  // The window closes for good: nothing starts any more.
  void MarkClosing() {
    closing_ = true;
    CutWatches();
  }
  // A close asked for while a job runs: done once it has ended. False when no
  // job runs (the caller closes now).
  bool DeferClose();
  bool ClosePending() const { return closePending_; }

  // The worker, for the jobs that only watch (the service poll); they tell
  // the gate while they are under way, so that WaitIdle waits for them too.
  JobWorker& Worker() { return *worker_; }
  void SideJobBegun() { ++sideJobs_; }
  void SideJobEnded() { --sideJobs_; }

  // A job that only watches (the readiness wait) has begun: it ends at once,
  // saying nothing, when cut is set, which the gate does as an operation
  // starts, the window closes or the program ends (one begun after that is
  // cut from the start). Counted as a side job.
  void WatchBegun(std::shared_ptr<std::atomic<bool>> cut);
  void WatchEnded();

  // Lets the event loop run until no job or side job is under way. A job
  // being finished is further up this thread's stack (its completion opened a
  // box, and the caller runs under it): that one cannot be waited for here,
  // and the call returns once the rest is idle.
  void WaitIdle();
  // Waits at most ms milliseconds for the job that owns the records (jobs
  // that only watch own none), sleeping between events; true when none runs.
  bool WaitIdleFor(int ms);
  // Waits for the running job and ends the worker; nothing starts from here
  // on (as after MarkClosing), nothing runs afterwards and no completion runs
  // later. Whatever the jobs' completions call must
  // outlive this call.
  void Shutdown();

 private:
  bool Post(std::function<void()> work, Done done, bool showsError, QPointer<QWidget> dialog,
            bool fromDialog);
  void Finish(const std::optional<std::string>& error, bool showsError);
  bool ModalOpenOtherThan(const QWidget* dialog) const;
  void CutWatches();

  Runtime& rt_;
  Window& window_;
  std::unique_ptr<JobWorker> worker_;
  bool busy_ = false;     // the entries are locked for a job
  bool running_ = false;  // a job is posted and not finished
  bool finishing_ = false;
  bool closing_ = false;
  bool closePending_ = false;
  bool lockedAhead_ = false;
  bool shutDown_ = false;
  int sideJobs_ = 0;
  std::vector<std::shared_ptr<std::atomic<bool>>> watches_;
  Done done_;
  QPointer<QWidget> dialog_;
  bool fromDialog_ = false;
};

}  // namespace qx
