// While a job runs the worker owns the records: what the user can still reach
// on the GUI thread (a hover, for one) must read none of them. The fault is a
// data race, so these tests show it under ThreadSanitizer (scripts/test runs
// them so); in any other build they check only what the window shows.
#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <atomic>
#include <chrono>
#include <thread>

#include "gui_fixture.h"

namespace qx::test {
namespace {

using ThreadOwnership = GuiTest;

TEST_F(ThreadOwnership, PointerLeavingTheCopyLinkDuringStartUpReadsNoRecord) {
  // The first status query holds start-up until the test lets it go. Relaxed
  // flags on purpose: the test's own hand-shake must order nothing between
  // the two threads, so that only the window's synchronisation counts, as
  // with a real user whose pointer moves whenever it likes.
  std::atomic<bool> entered{false}, release{false};
  platform.handler = [&](const ProcessRequest& req) {
    if (req.commandLine.rfind("sc query", 0) == 0 && !entered.load(std::memory_order_relaxed)) {
      entered.store(true, std::memory_order_relaxed);
      while (!release.load(std::memory_order_relaxed))
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return Answer(req);
  };
  WriteFile("runner/config.user.json", "{\"language\": \"en\"}");
  Build();
  Show();
  auto* link = Find<QLabel>("copyAuthPassword");
  ASSERT_NE(link, nullptr);

  form->StartUp();
  // No event processing while waiting: the lines start-up has posted so far
  // stay queued, as they would behind a busy GUI thread.
  while (!entered.load(std::memory_order_relaxed))
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  // The worker has read the start-up language by now and waits in the query.
  // The captions are in the user's language from the first show on.
  QEvent leave(QEvent::Leave);
  QCoreApplication::sendEvent(link, &leave);
  EXPECT_EQ(link->text().toStdString(), "Copy password");

  release.store(true, std::memory_order_relaxed);
  form->Gate().WaitIdle();
  ASSERT_TRUE(form->StartupDone());
  QCoreApplication::sendEvent(link, &leave);
  EXPECT_EQ(link->text().toStdString(), "Copy password");
}

}  // namespace
}  // namespace qx::test
