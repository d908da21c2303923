#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "base/runtime.h"
#include "fakes/fake_platform.h"
#include "fakes/fake_ui.h"

namespace qx::test {
namespace {

TEST(RecordsOwnerDeathTest, AThreadThatDoesNotOwnTheRecordsIsStoppedAtTheAccessor) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  FakePlatform platform;
  FakeUi ui;
  Runtime rt(platform, ui);
  const Runtime& view = rt;
  // Reading counts as much as writing: either races with the owner's writes.
  EXPECT_DEATH(std::thread([&] { rt.records().apache.Port = 81; }).join(),
               "records were reached from a thread that does not own them");
  EXPECT_DEATH(std::thread([&] { (void)view.records().apache.Port; }).join(),
               "records were reached from a thread that does not own them");
  // While a job holds them, the creating thread is the stranger.
  EXPECT_DEATH(
      {
        RecordsOwner& owner = rt.recordsOwner();
        std::promise<void> held;
        std::promise<void> done;
        std::thread job([&] {
          const RecordsHold hold(owner);
          held.set_value();
          // Holds them until the access below has ended the process (or,
          // should it not, for a bound: the test then fails, not hangs).
          done.get_future().wait_for(std::chrono::seconds(5));
        });
        held.get_future().wait();
        (void)rt.records().mysql.Port;
        done.set_value();
        job.join();
      },
      "does not own them");
}

TEST(RecordsOwner, AJobHoldsTheRecordsForItsRunAndLendsThemBackWhileItWaits) {
  FakePlatform platform;
  FakeUi ui;
  Runtime rt(platform, ui);
  std::promise<void> lent, answered;
  bool heldDuringJob = false, heldAfterWait = false, seenAfterWait = false;
  std::thread job([&] {
    const RecordsHold hold(rt.recordsOwner());
    rt.records().apache.Port = 8080;
    heldDuringJob = rt.recordsOwner().OwnedHere();
    {
      // A question to the window: its thread may read and write them meanwhile.
      const LendRecordsWhileWaiting lend;
      lent.set_value();
      answered.get_future().wait();
    }
    heldAfterWait = rt.recordsOwner().OwnedHere();
    seenAfterWait = rt.records().mysql.Port == 3307;
  });
  lent.get_future().wait();
  EXPECT_EQ(rt.records().apache.Port, 8080);
  rt.records().mysql.Port = 3307;
  answered.set_value();
  job.join();
  EXPECT_TRUE(heldDuringJob);
  EXPECT_TRUE(heldAfterWait);
  EXPECT_TRUE(seenAfterWait);
  // The creating thread's again once the job is over.
  rt.records().apache.Port = 80;
}

}  // namespace
}  // namespace qx::test
