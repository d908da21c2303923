// Long operations on the worker thread, and the Run, Stop and Visit buttons.
#include <QApplication>
#include <QMenuBar>
#include <QPushButton>
#include <memory>
#include <optional>

#include "app/addresses.h"
#include "app/gui_handover.h"
#include "app/mainform.h"
#include "app/service_poll.h"
#include "app/status_indicators.h"
#include "app/tray_icon.h"
#include "base/panel.h"
#include "base/records_owner.h"
#include "base/server.h"
#include "base/status_words.h"
#include "base/trace.h"
#include "dialogs/desktop.h"
#include "dialogs/qt_text.h"
#include "flows/sequences.h"

namespace qx {

namespace {

// From a job: runs f on the window's thread and waits for it. The job waits
// meanwhile, so the window may read the records the job holds.
void OnGuiWhileWorking(QObject* window, const std::function<void()>& f) {
  const LendRecordsWhileWaiting lend;
  RunOnGuiAndWait(window, f);
}

}  // namespace

void TMainForm::SetControls(Controls controls) {
  const bool busy = controls == Controls::Locked;
  busy_ = busy;
  // Disabling the containers keeps each control's own enabled state, which is
  // the record of whether the stack is considered running.
  buttonBar_->setEnabled(!busy);
  FlowPanel1->setEnabled(!busy);
  menuBar()->setEnabled(!busy);
  if (busy)
    QApplication::setOverrideCursor(Qt::WaitCursor);
  else
    QApplication::restoreOverrideCursor();
  SyncTrayMenu();
}

void TMainForm::RunOperation(std::function<void()> work, std::function<void(bool)> done) {
  operationDone_ = std::move(done);
  // What the operation finds replaces what the last poll saw under way.
  indicators_->ClearPending();
  // Start-up waiting for the first paint has locked the window already.
  if (!busy_) SetControls(Controls::Locked);
  // A poll under way finishes first; its result is then dropped (ServicePoll),
  // as the operation owns the records from here on.
  worker_->Post([this, work = std::move(work)] {
    std::optional<RecordsHold> hold(std::in_place, rt_.recordsOwner());
    std::string error;
    bool failed = false;
    try {
      work();
    } catch (const std::exception& e) {
      failed = true;
      error = e.what();
    } catch (...) {
      failed = true;
      error = "Unknown error";
    }
    // A notice held for the line the job was writing is due now.
    try {
      EndPanelLine(rt_);
    } catch (...) {
      // The panel is gone with the window; nobody is left to tell.
    }
    hold.reset();  // the records are the GUI thread's again before it hears of the end
    PostToGui(this, [this, error, failed] { FinishOperation(error, failed); });
  });
}

void TMainForm::RunForDialog(std::function<void()> work,
                             std::function<void(const std::optional<std::string>&)> done) {
  SetControls(Controls::Locked);
  worker_->Post([this, work = std::move(work), done = std::move(done)] {
    std::optional<RecordsHold> hold(std::in_place, rt_.recordsOwner());
    std::optional<std::string> error;
    try {
      work();
    } catch (const std::exception& e) {
      error = e.what();
    } catch (...) {
      error = "Unknown error";
    }
    try {
      EndPanelLine(rt_);
    } catch (...) {
      // The panel is gone with the window; nobody is left to tell.
    }
    hold.reset();
    // The dialog shows the error itself and stays open.
    PostToGui(this, [this, done, error] {
      SetControls(Controls::Unlocked);
      done(error);
    });
  });
}

void TMainForm::FinishOperation(const std::string& error, bool failed) {
  SetControls(Controls::Unlocked);
  auto done = std::move(operationDone_);
  operationDone_ = nullptr;
  Guarded([&] {
    if (done) done(failed);
  });
  if (!TerminationRequested()) RefreshStatusIndicators();
  // The error first: a box opened once the event loop has been told to end
  // returns at once, unseen.
  if (failed) Message(error);
  if (TerminationRequested()) {
    EndProgram();
    return;
  }
  if (closePending_) {
    closePending_ = false;
    close();
  }
}

void TMainForm::WaitIdle() {
  while (busy_ || poll_->InFlight()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

bool TMainForm::MayTouchRecords() const {
  return StartupDone() && !busy_ && !closed_ && !QApplication::activeModalWidget();
}

void TMainForm::Guarded(const std::function<void()>& body) {
  try {
    body();
  } catch (const std::exception& e) {
    Message(e.what());
  } catch (...) {
    Message("Unknown error");
  }
}

void TMainForm::SetRunningState() {
  ButtonVisit->setEnabled(true);
  ButtonStop->setEnabled(true);
  ButtonStop->setText(L("UI/stop", "停止"));
  ButtonRun->setEnabled(false);
  ButtonRun->setText(L("UI/running", "正在运行"));
  SyncTrayMenu();
}

void TMainForm::SetStoppedState() {
  ButtonVisit->setEnabled(false);
  ButtonStop->setEnabled(false);
  ButtonStop->setText(L("UI/stopped", "已停止"));
  ButtonRun->setEnabled(true);
  ButtonRun->setText(L("UI/startQuorix", "启动") + Q(rt_.records().product.Title));
  SyncTrayMenu();
}

void TMainForm::SyncTrayMenu() {
  if (!tray_) return;
  const bool idle = StartupDone() && !busy_;
  // isEnabledTo: the buttons' own state, not the greying of a running operation.
  tray_->EnableEntries({.run = idle && ButtonRun->isEnabledTo(this),
                        .stop = idle && ButtonStop->isEnabledTo(this),
                        .visit = idle && ButtonVisit->isEnabledTo(this),
                        // Closing waits for an operation anyway; the entry
                        // says so by being grey.
                        .exit = !busy_});
}

// After an error the sequence's own verdict is lost; the last recorded states
// are the best knowledge of what runs.
void TMainForm::SetStateFromRecordedStatus() {
  if (BothServicesRunning(rt_))
    SetRunningState();
  else
    SetStoppedState();
}

void TMainForm::FollowPolledState(bool changed) {
  // Only a change seen in the world moves the buttons: an operation's own
  // verdict (a failed stop left Stop clickable, an uninstall left Run
  // enabled) stands while the world agrees with the records.
  if (changed) {
    const bool running = BothServicesRunning(rt_);
    const bool shownRunning = ButtonStop->isEnabledTo(this);
    if (running && !shownRunning)
      SetRunningState();
    else if (!running && shownRunning)
      SetStoppedState();
  }
  RefreshStatusIndicators();
}

void TMainForm::ButtonRunClick() {
  if (busy_) return;
  ButtonRun->setEnabled(false);
  ButtonRun->setText(L("UI/starting", "正在启动"));
  auto ok = std::make_shared<bool>(false);
  RunOperation(
      [this, ok] {
        StartHooks hooks;
        // The buttons follow the sequence's verdict as soon as it is known;
        // the wait for the servers' answers shows on the indicators alone.
        hooks.sequenceEnded = [this](bool running) {
          OnGuiWhileWorking(this, [this, running] {
            if (running) {
              SetRunningState();
              for (Server server : kServers)
                indicators_->SetAnswer(server, StatusIndicators::Answer::kAwaited);
            } else {
              // Nothing is asked after a failed start: no light waits for it.
              for (Server server : kServers)
                indicators_->SetAnswer(server, StatusIndicators::Answer::kAnswered);
              SetStoppedState();
            }
            RefreshStatusIndicators();
          });
        };
        hooks.answered = [this](Server server) {
          OnGuiWhileWorking(this, [this, server] {
            indicators_->SetAnswer(server, StatusIndicators::Answer::kAnswered);
            RefreshStatusIndicators();
          });
        };
        const StartOutcome outcome = StartServicesAndAwaitReady(rt_, hooks);
        *ok = outcome.running;
        // Who has not answered by now keeps the pending colour.
        if (outcome.running && !outcome.serving) {
          OnGuiWhileWorking(this, [this] {
            for (Server server : kServers)
              if (indicators_->AnswerOf(server) == StatusIndicators::Answer::kAwaited)
                indicators_->SetAnswer(server, StatusIndicators::Answer::kSilent);
          });
        }
      },
      [this, ok](bool failed) {
        if (failed) {
          // An error cut the wait short: no light keeps waiting for it.
          for (Server server : kServers)
            if (indicators_->AnswerOf(server) == StatusIndicators::Answer::kAwaited)
              indicators_->SetAnswer(server, StatusIndicators::Answer::kAnswered);
          SetStateFromRecordedStatus();
        } else if (*ok) {
          SetRunningState();
        } else {
          SetStoppedState();
        }
      });
}

void TMainForm::ButtonStopClick() {
  if (busy_) return;
  ButtonStop->setEnabled(false);
  ButtonStop->setText(L("UI/stopping", "正在停止"));
  auto ok = std::make_shared<bool>(false);
  RunOperation([this, ok] { *ok = StopServices(rt_); },
               [this, ok](bool failed) {
                 if (failed)
                   SetStateFromRecordedStatus();
                 else if (*ok)
                   SetStoppedState();
                 else
                   SetRunningState();
               });
}

void TMainForm::ButtonVisitClick() {
  if (busy_) return;
  const std::string url = "http://127.0.0.1:" + std::to_string(rt_.records().apache.Port) + "/" +
                          IniValue("product/main", "");
  TraceLog(rt_, "\r\nOpenUrl> " + url + "\r\n", kNoValue);
  OpenUrl(url);
}

void TMainForm::ButtonQxOfficalClick() {
  if (busy_) return;
  OpenUrl(IniValue("product/official", kMakerSiteUrl));
}

void TMainForm::OpenUrl(const std::string& url) {
  desktop_.OpenUrl(Q(url));
}

}  // namespace qx
