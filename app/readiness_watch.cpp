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
  // The window has closed or the program ends: a start that ended inside
  // the wait for its jobs waits for nothing more.
  if (gate_.Closing()) {
    if (hooks_.ended) hooks_.ended(false, true);
    return;
  }
  // What the wait reads, as the start left it.
  std::shared_ptr<Runtime> copy = CopyRuntime(rt_, rt_.ui);
  auto cut = std::make_shared<std::atomic<bool>>(false);
  gate_.WatchBegun(cut);
  auto words = std::make_shared<Words>();
  words_ = words;
  gate_.Worker().Post([this, copy, cut, words, databaseWatch] {
    bool serving = false;
    auto found = std::make_shared<DbStartFindings>();
    {
      const RecordsHold hold(copy->recordsOwner());
      ReadyLimits limits;
      limits.cut = cut.get();
      limits.beforeSaying = [&copy, &words] {
        const std::lock_guard<std::mutex> lock(words->mutex);
        if (!words->catalogue) return;
        copy->languageValues = std::move(words->catalogue);
        copy->CurrentLanguage = words->language;
      };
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
    PostToGui(this, [this, copy, cut, words, serving, found] {
      if (words_ == words) words_.reset();
      gate_.WatchEnded();
      const bool wasCut = cut->load();
      if (hooks_.ended) hooks_.ended(serving, wasCut);
      const bool named = !found->crashedTables.empty() || !found->refusedNames.empty();
      if (serving && !wasCut && named && hooks_.crashedTables) hooks_.crashedTables(*found);
    });
  });
}

void ReadinessWatch::LanguageChanged() {
  if (!words_) return;
  const std::lock_guard<std::mutex> lock(words_->mutex);
  words_->catalogue =
      rt_.languageValues ? std::make_unique<LanguageCatalogue>(*rt_.languageValues) : nullptr;
  words_->language = rt_.CurrentLanguage;
}

}  // namespace qx
