// The window's side of the gate (its entries, the end of a job), and the Run,
// Stop and Visit buttons.
#include <QApplication>
#include <QMenuBar>
#include <QPushButton>
#include <memory>
#include <optional>

#include "app/addresses.h"
#include "app/mainform.h"
#include "app/readiness_watch.h"
#include "app/service_poll.h"
#include "app/status_indicators.h"
#include "app/tray_icon.h"
#include "base/server.h"
#include "base/status_words.h"
#include "base/trace.h"
#include "dialogs/desktop.h"
#include "dialogs/qt_text.h"
#include "flows/db_last_run.h"
#include "flows/sequences.h"

namespace qx {

void TMainForm::LockEntries(bool locked) {
  if (locked != entriesLocked_) {
    entriesLocked_ = locked;
    // Disabling the containers keeps each control's own enabled state, which
    // is the record of whether the stack is considered running.
    buttonBar_->setEnabled(!locked);
    FlowPanel1->setEnabled(!locked);
    menuBar()->setEnabled(!locked);
    if (locked)
      QApplication::setOverrideCursor(Qt::WaitCursor);
    else
      QApplication::restoreOverrideCursor();
  }
  SyncTrayMenu();
}

void TMainForm::JobBegins() {
  // What the operation finds replaces what the last poll saw under way.
  indicators_->ClearPending();
}

void TMainForm::JobEnded() {
  if (!TerminationRequested()) RefreshStatusIndicators();
}

bool TMainForm::EndIfAsked() {
  if (!TerminationRequested()) return false;
  EndProgram();
  return true;
}

void TMainForm::AuthChanged() {
  // Start-up applies the whole window once it ends; until then the GUI
  // thread reads no record.
  if (StartupDone()) RefreshAuthPanel();
}

void TMainForm::StatusChanged() {
  if (StartupDone()) RefreshStatusIndicators();
}

bool TMainForm::RunOperation(std::function<void()> work, std::function<void(bool)> done) {
  return gate_->Start(std::move(work),
                      [done = std::move(done)](const std::optional<std::string>& error) {
                        if (done) done(error.has_value());
                      });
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
  const bool idle = gate_->MayStart();
  // isEnabledTo: the buttons' own state, not the greying of a running operation.
  tray_->EnableEntries({.run = idle && ButtonRun->isEnabledTo(this),
                        .stop = idle && ButtonStop->isEnabledTo(this),
                        .visit = idle && ButtonVisit->isEnabledTo(this),
                        // Closing waits for an operation anyway; the entry
                        // says so by being grey.
                        .exit = !gate_->Busy() && !QApplication::activeModalWidget()});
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
  if (!gate_->MayStart()) return;
  ButtonRun->setEnabled(false);
  ButtonRun->setText(L("UI/starting", "正在启动"));
  auto ok = std::make_shared<bool>(false);
  auto databaseWatch = std::make_shared<StartWatch>();
  RunOperation([this, ok, databaseWatch] { *ok = StartServices(rt_, databaseWatch.get()); },
               [this, ok, databaseWatch](bool failed) {
                 if (failed) {
                   SetStateFromRecordedStatus();
                 } else if (*ok) {
                   // The buttons follow the sequence's verdict at once; the
                   // wait for the servers' answers shows on the lights alone
                   // and goes on beside the window.
                   SetRunningState();
                   for (Server server : kServers)
                     indicators_->SetAnswer(server, StatusIndicators::Answer::kAwaited);
                   readiness_->Begin(*databaseWatch);
                 } else {
                   SetStoppedState();
                 }
               });
}

void TMainForm::ReadinessEnded(bool cut) {
  for (Server server : kServers) {
    if (indicators_->AnswerOf(server) != StatusIndicators::Answer::kAwaited) continue;
    // Who has not answered by the end keeps the pending colour; a wait cut
    // short by what came next leaves no light waiting for it, nor claims an
    // answer that never came: the poll asks.
    indicators_->SetAnswer(
        server, cut ? StatusIndicators::Answer::kUnknown : StatusIndicators::Answer::kSilent);
  }
  if (gate_->MayTouchRecords()) RefreshStatusIndicators();
}

void TMainForm::OfferTableRepair(const DbStartFindings& found) {
  // Whatever the user began meanwhile goes first; the tables stay named on the panel.
  if (!gate_->MayStart()) return;
  RunOperation([this, found] { OfferCrashedTableRepair(rt_, found); }, {});
}

void TMainForm::ButtonStopClick() {
  if (!gate_->MayStart()) return;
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
  if (!gate_->MayTouchRecords()) return;
  const std::string url = "http://127.0.0.1:" + std::to_string(rt_.records().apache.Port) + "/" +
                          IniValue("product/main", "");
  TraceLog(rt_, "\r\nOpenUrl> " + url + "\r\n", kNoValue);
  OpenUrl(url);
}

void TMainForm::ButtonQxOfficalClick() {
  if (!gate_->MayTouchRecords()) return;
  OpenUrl(IniValue("product/official", kMakerSiteUrl));
}

void TMainForm::OpenUrl(const std::string& url) {
  desktop_.OpenUrl(Q(url));
}

}  // namespace qx
