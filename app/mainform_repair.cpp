// The Tools menu's database repair: one operation through the gate, its cut
// registered as a watch so that closing the window ends it between steps.
#include <atomic>
#include <memory>

#include "app/mainform.h"
#include "app/operation_gate.h"
#include "flows/db_repair.h"

namespace qx {

void TMainForm::MenuItemRepairDatabaseClick() {
  auto cut = std::make_shared<std::atomic<bool>>(false);
  const bool started = RunOperation(
      [this, cut] {
        RepairOptions options;
        options.limits.cut = cut.get();
        RepairDatabase(rt_, options);
      },
      [this](bool) {
        gate_->WatchEnded();
        SetStateFromRecordedStatus();
      });
  // After the job's start, which cuts the watches there were.
  if (started) gate_->WatchBegun(cut);
}

}  // namespace qx
