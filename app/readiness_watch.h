#pragma once
// After a start that left both services running: the wait for both servers to
// answer on their ports, beside the window rather than in its way. It runs on
// the gate's worker as a job that only watches: on a copy of what it reads
// (the records and the catalogue as the start left them), so the window stays
// unlocked meanwhile, and the next operation, a close or the program's end
// cut it short at once.
#include <QObject>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "base/language.h"
#include "base/runtime.h"
#include "base/server.h"
#include "services/db_run_log.h"
#include "services/start_failure_cause.h"

namespace qx {

class OperationGate;

class ReadinessWatch : public QObject {
  Q_OBJECT
 public:
  struct Hooks {
    // On the GUI thread, as each server answers.
    std::function<void(Server)> answered;
    // On the GUI thread at the end; cut: ended early, nothing said.
    std::function<void(bool serving, bool cut)> ended;
    // On the GUI thread after `ended`, when both servers serve and the
    // database server named tables crashed as it started: for the offer to
    // check and repair them, which is an operation of its own.
    std::function<void(const DbStartFindings&)> crashedTables;
  };
  ReadinessWatch(Runtime& rt, OperationGate& gate, Hooks hooks, QObject* parent);

  // Call on the GUI thread while it owns the records.
  void Begin(const StartWatch& databaseWatch);
  // Call on the GUI thread once the runtime's language has changed: a wait
  // under way writes its lines in the new one.
  void LanguageChanged();

 private:
  // The catalogue the GUI thread hands to a wait under way.
  struct Words {
    std::mutex mutex;
    std::unique_ptr<LanguageCatalogue> catalogue;  // null: nothing new
    std::string language;
  };

  Runtime& rt_;
  OperationGate& gate_;
  Hooks hooks_;
  std::shared_ptr<Words> words_;  // while a wait is under way
};

}  // namespace qx
