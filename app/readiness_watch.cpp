#include "app/readiness_watch.h"

#include <atomic>
#include <memory>

#include "app/gui_handover.h"
#include "app/job_worker.h"
#include "app/operation_gate.h"
#include "app/runtime_copy.h"
#include "base/panel.h"
#include "base/records_owner.h"
#include "flows/db_last_run.h"
#include "flows/server_ready.h"

namespace qx {
ReadinessWatch::ReadinessWatch(Runtime& rt, OperationGate& gate, Hooks hooks, QObject* parent)
    : QObject(parent), rt_(rt), gate_(gate), hooks_(std::move(hooks)) {}

void ReadinessWatch::Begin(const StartWatch& databaseWatch) {
  // What the wait reads, as the start left it.
  std::shared_ptr<Runtime> copy = CopyRuntime(rt_, rt_.ui);
  auto cut = std::make_shared<std::atomic<bool>>(false);
  gate_.WatchBegun(cut);
  gate_.Worker().Post([this, copy, cut, databaseWatch] {
    bool serving = false;
    auto found = std::make_shared<DbStartFindings>();
    {
      const RecordsHold hold(copy->recordsOwner());
      ReadyLimits limits;
      limits.cut = cut.get();
      const ServerAnswered answered = [this](Server server) {
        PostToGui(this, [this, server] {
          if (hooks_.answered) hooks_.answered(server);
        });
      };
      try {
        serving = AwaitServersReady(*copy, databaseWatch, answered, limits);
        // A wait cut short says nothing, this line included: the next start tells it.
        if (!cut->load()) *found = TellLastRunEnd(*copy, databaseWatch);
        EndPanelLine(*copy);
      } catch (...) {
        // Watching only: an error here changes nothing; the lights stay as
        // they are and the next poll tells more.
      }
    }
    PostToGui(this, [this, copy, cut, serving, found] {
      gate_.WatchEnded();
      const bool wasCut = cut->load();
      if (hooks_.ended) hooks_.ended(serving, wasCut);
      const bool named = !found->crashedTables.empty() || !found->refusedNames.empty();
      if (serving && !wasCut && named && hooks_.crashedTables) hooks_.crashedTables(*found);
    });
  });
}

}  // namespace qx
