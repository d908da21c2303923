// The idle window's background poll of both services' states, so that the
// buttons, the indicators and the tray follow a server that crashed or was
// stopped from elsewhere.
#include <QApplication>
#include <QPushButton>
#include <QTimer>
#include <algorithm>

#include "app/gui_handover.h"
#include "app/mainform.h"
#include "base/format.h"
#include "base/panel.h"
#include "base/status_words.h"
#include "base/trace.h"
#include "services/service_status.h"

namespace qx {
namespace {

// sc answers in milliseconds; a poll must not hold a queued operation back
// for the whole command bound.
constexpr int kPollCommandTimeoutMs = 10000;

bool Gone(const std::string& status) {
  return status == kStatusStopped || status == kStatusNotInstalled;
}

}  // namespace

void TMainForm::SetPollIntervalMs(int ms) {
  pollIntervalMs_ = ms;
  if (!startupDone_ || terminationRequested_) return;
  if (ms > 0)
    pollTimer_->start(ms);
  else
    pollTimer_->stop();
}

void TMainForm::PollNow() {
  StartPoll();
  WaitIdle();
}

void TMainForm::StartPoll() {
  // An operation owns the records and reports their state itself; a box or
  // dialog on screen may be half-way through a handler that read them.
  if (!startupDone_ || busy_ || pollInFlight_ || closed_ || QApplication::activeModalWidget())
    return;
  pollInFlight_ = true;
  const int timeoutMs = std::min(rt_.CommandTimeoutMs, kPollCommandTimeoutMs);
  std::vector<std::pair<Server, std::string>> polled;
  for (Server server : kServers)
    polled.emplace_back(server, RecordOf(rt_.records(), server).ServiceName);
  const std::string workDir = rt_.records().os.Location;
  // The job reads no record and writes nothing shared: the GUI thread applies
  // the result.
  worker_->Post([this, polled, workDir, timeoutMs] {
    std::vector<PollResult> results;
    for (const auto& [server, name] : polled) {
      PollResult r;
      r.server = server;
      r.service = name;
      // Whatever goes wrong here is one failed query: the thread has nobody
      // to tell, and the next poll asks again.
      try {
        ServiceQuery q = QueryServiceOnce(rt_.platform, workDir, name, timeoutMs);
        r.status = q.status;
        r.timedOut = q.timedOut;
        r.startError = q.startError;
        r.lines = std::move(q.lines);
      } catch (const std::exception& e) {
        r.status = kStatusUnknown;
        r.error = e.what();
      } catch (...) {
        r.status = kStatusUnknown;
        r.error = "unknown error";
      }
      results.push_back(std::move(r));
    }
    PostToGui(this, [this, results] { PollDone(results); });
  });
}

void TMainForm::PollDone(const std::vector<PollResult>& results) {
  pollInFlight_ = false;
  // An operation queued behind the poll has begun, or is over and has read the
  // states afresh: either way this result is older than the records.
  if (busy_ || closed_ || QApplication::activeModalWidget()) return;
  bool changed = false;
  for (const PollResult& r : results) {
    changed |= ApplyPolledStatus(r, RecordOf(rt_.records(), r.server).Status,
                                 r.server == Server::kWeb ? apachePending_ : mysqlPending_);
  }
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

bool TMainForm::ApplyPolledStatus(const PollResult& r, std::string& record, std::string& pending) {
  if (rt_.DebugMode > 1) {
    std::string how;
    if (r.timedOut) how = " (timed out)";
    if (r.startError != 0) how = " (could not start sc: " + std::to_string(r.startError) + ")";
    if (!r.error.empty()) how = " (" + r.error + ")";
    TraceLog(rt_, "> PollServiceStatus:" + r.service, r.status + how);
    for (const auto& line : r.lines) TraceLog(rt_, " - " + line, kNoValue);
  }
  // A query that failed, timed out or said nothing we can read tells
  // nothing about the service: it changes nothing and says nothing.
  if (r.status == kStatusUnknown) return false;
  // A start or stop under way is shown by the indicator only; the record
  // keeps the settled word operations decide by.
  if (r.status == kStatusStarting || r.status == kStatusStopping) {
    pending = r.status;
    return false;
  }
  pending.clear();
  if (r.status == record) return false;
  const std::string before = record;
  record = r.status;
  // Only a change nobody here asked for reaches the panel, and only once:
  // the next poll finds the record already equal.
  if (before == kStatusRunning && Gone(r.status)) {
    PrintFormatMessage(rt_, Lang(rt_, "message/serviceStoppedUnexpectedly", "%s 已意外停止。"),
                       {r.service});
  } else if (r.status == kStatusRunning) {
    PrintFormatMessage(rt_, Lang(rt_, "message/serviceStartedElsewhere", "%s 已在本程序之外启动。"),
                       {r.service});
  } else {
    PrintFormatMessage(rt_, Lang(rt_, "message/serviceStateChanged", "%s 的状态已变为：%s"),
                       {r.service, StatusWordText(rt_, r.status)});
  }
  return true;
}

}  // namespace qx
