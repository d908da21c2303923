#include "app/service_poll.h"

#include <QTimer>
#include <algorithm>

#include "app/gui_handover.h"
#include "app/job_worker.h"
#include "app/operation_gate.h"
#include "app/status_indicators.h"
#include "base/format.h"
#include "base/panel.h"
#include "base/server.h"
#include "base/status_words.h"
#include "base/trace.h"
#include "services/server_answer.h"
#include "services/service_status.h"

namespace qx {
namespace {

// How often the idle window re-reads the services' states: soon enough that a
// crashed server does not show as running for long, seldom enough that the two
// sc queries a poll costs where no service manager can be asked directly go
// unnoticed (asked directly, a poll starts no process at all).
constexpr int kDefaultPollMs = 3000;

// sc answers in milliseconds; a poll must not hold a queued operation back
// for the whole command bound.
constexpr int kPollCommandTimeoutMs = 10000;

// The question to a server whose light says it does not answer: loopback
// answers in microseconds, and a poll holds the worker meanwhile.
constexpr int kPollAnswerMs = 500;

bool AskedAgain(StatusIndicators::Answer answer) {
  return answer == StatusIndicators::Answer::kSilent ||
         answer == StatusIndicators::Answer::kUnknown;
}

bool Gone(const std::string& status) {
  return status == kStatusStopped || status == kStatusNotInstalled;
}

}  // namespace

struct ServicePoll::Result {
  Server server = Server::kWeb;
  std::string service;
  std::string status;
  bool timedOut = false;
  int startError = 0;
  int managerError = 0;
  std::string error;  // anything else that went wrong
  std::vector<std::string> lines;
  bool answered = false;  // a silent server answered this poll's question
};

ServicePoll::ServicePoll(Runtime& rt, OperationGate& gate, StatusIndicators& indicators,
                         QObject* parent)
    : QObject(parent),
      rt_(rt),
      gate_(gate),
      indicators_(indicators),
      timer_(new QTimer(this)),
      intervalMs_(kDefaultPollMs) {
  timer_->setObjectName("PollTimer");
  connect(timer_, &QTimer::timeout, this, [this] { PollOnce(); });
}

void ServicePoll::SetIntervalMs(int ms) {
  intervalMs_ = ms;
  if (!begun_) return;
  if (ms > 0)
    timer_->start(ms);
  else
    timer_->stop();
}

void ServicePoll::Begin() {
  begun_ = true;
  SetIntervalMs(intervalMs_);
}

void ServicePoll::Stop() {
  timer_->stop();
}

void ServicePoll::PollOnce() {
  if (inFlight_ || !gate_.MayTouchRecords()) return;
  inFlight_ = true;
  gate_.SideJobBegun();
  const int timeoutMs = std::min(rt_.CommandTimeoutMs, kPollCommandTimeoutMs);
  std::vector<std::pair<Server, std::string>> services;
  // A server that runs but did not answer, or whose wait for an answer was
  // cut short, is asked again (one bounded question), so that its light
  // clears once it serves.
  std::vector<std::pair<Server, int>> silent;
  for (Server server : kServers) {
    const auto& record = RecordOf(rt_.records(), server);
    services.emplace_back(server, record.ServiceName);
    if (AskedAgain(indicators_.AnswerOf(server)) && record.Status == kStatusRunning)
      silent.emplace_back(server, record.Port);
  }
  const std::string workDir = rt_.records().os.Location;
  // The job reads no record and writes nothing shared: the GUI thread applies
  // the result.
  gate_.Worker().Post([this, services, silent, workDir, timeoutMs] {
    std::vector<Result> results;
    for (const auto& [server, name] : services) {
      Result r;
      r.server = server;
      r.service = name;
      // Whatever goes wrong here is one failed query: the thread has nobody
      // to tell, and the next poll asks again.
      try {
        ServiceQuery q = QueryServiceOnce(rt_.platform, workDir, name, timeoutMs);
        r.status = q.status;
        r.timedOut = q.timedOut;
        r.startError = q.startError;
        r.managerError = q.managerError;
        r.lines = std::move(q.lines);
      } catch (const std::exception& e) {
        r.status = kStatusUnknown;
        r.error = e.what();
      } catch (...) {
        r.status = kStatusUnknown;
        r.error = "unknown error";
      }
      for (const auto& [asked, port] : silent) {
        if (asked != server) continue;
        try {
          r.answered = ServerAnswersOn(rt_.platform, server, port, kPollAnswerMs);
        } catch (...) {
          r.answered = false;  // asked again by the next poll
        }
      }
      results.push_back(std::move(r));
    }
    PostToGui(this, [this, results] { Apply(results); });
  });
}

void ServicePoll::Apply(const std::vector<Result>& results) {
  inFlight_ = false;
  gate_.SideJobEnded();
  // An operation queued behind the poll has begun, or is over and has read the
  // states afresh: either way this result is older than the records.
  if (!gate_.MayTouchRecords()) return;
  bool changed = false;
  for (const Result& r : results) {
    changed |= ApplyOne(r, RecordOf(rt_.records(), r.server).Status);
    if (r.answered && AskedAgain(indicators_.AnswerOf(r.server)))
      indicators_.SetAnswer(r.server, StatusIndicators::Answer::kAnswered);
  }
  emit applied(changed);
}

bool ServicePoll::ApplyOne(const Result& r, std::string& record) {
  if (rt_.DebugMode > 1) {
    std::string how;
    if (r.timedOut) how = " (timed out)";
    if (r.startError != 0) how = " (could not start sc: " + std::to_string(r.startError) + ")";
    if (r.managerError != 0)
      how = " (the service manager refused: " + std::to_string(r.managerError) + ")";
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
    indicators_.SetPending(r.server, r.status);
    return false;
  }
  indicators_.ClearPending(r.server);
  if (r.status == record) return false;
  const std::string before = record;
  record = r.status;
  // Only a change nobody here asked for reaches the panel, and only once:
  // the next poll finds the record already equal.
  if (before == kStatusRunning && Gone(r.status)) {
    PrintFormatMessage(rt_, Lang(rt_, "message/serviceStoppedUnexpectedly", "%s 已意外停止。"),
                       {r.service});
    emit stoppedOutside(r.service);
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
