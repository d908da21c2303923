#pragma once
// The idle window's background poll of both services' states, so that the
// buttons, the indicators and the tray follow a server that crashed or was
// stopped from elsewhere. The queries run on the window's worker and read
// only what never changes after start-up; what they saw is applied on the
// GUI thread, and only a change seen in the world reaches the records.
#include <QObject>
#include <functional>
#include <string>
#include <vector>

#include "base/runtime.h"

class QTimer;

namespace qx {

class OperationGate;
class StatusIndicators;

class ServicePoll : public QObject {
  Q_OBJECT
 public:
  // The queries run on the gate's worker. The gate's MayTouchRecords (no
  // operation owns the records, no box or dialog is on screen, one may be
  // half-way through a handler that read them) is asked before a poll starts
  // and again before its result is applied.
  ServicePoll(Runtime& rt, OperationGate& gate, StatusIndicators& indicators, QObject* parent);

  // 0 turns the timer off. Takes effect at once once Begin has been called.
  void SetIntervalMs(int ms);
  int IntervalMs() const { return intervalMs_; }
  // Start-up has ended: the timer runs from here on.
  void Begin();
  void Stop();
  // One poll now, as the timer would start it; returns at once.
  void PollOnce();
  // A poll's queries or its result are still on their way.
  bool InFlight() const { return inFlight_; }

 signals:
  // A poll's result has been applied; changed when a record took a new state.
  void applied(bool changed);
  // A server that ran has stopped, and nothing of the window's stopped it;
  // raised before applied.
  void stoppedOutside(const std::string& service);

 private:
  struct Result;
  void Apply(const std::vector<Result>& results);
  bool ApplyOne(const Result& result, std::string& record);

  Runtime& rt_;
  OperationGate& gate_;
  StatusIndicators& indicators_;
  QTimer* timer_;
  int intervalMs_;
  bool begun_ = false;
  bool inFlight_ = false;
};

}  // namespace qx
