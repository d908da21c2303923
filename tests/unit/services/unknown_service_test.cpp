// A service name that is neither server's is the caller's fault; it must
// never be taken for the database server.
#include <gtest/gtest.h>

#include <functional>

#include "base/server.h"
#include "fakes/fake_ui.h"
#include "services/port_change.h"
#include "services/service_control.h"
#include "services/service_status.h"
#include "services/start_failure_cause.h"
#include "site/port_settings.h"
#include "support/install_folder.h"
#include "support/service_world.h"

namespace qx::test {
namespace {

// Only the database service is installed and running, and the two records hold different states.
// An unknown name mistaken for the database would thus find a live service to act on.
class UnknownServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir.LayOut(rt);
    world.Attach(platform);
    world["mysqlqx"].installed = world["mysqlqx"].running = true;
    rt.records().apache.Status = "stopped";
    rt.records().mysql.Status = "running";
  }
  InstallFolder dir;
  OwnerAwarePlatform platform;
  FakeUi ui;
  Runtime rt{platform, ui};
  ServiceWorld world{rt};
};

TEST_F(UnknownServiceTest, EntryPointsRefuseItBeforeRunningOrWritingAnything) {
  // Wrapped in lambdas so that nothing runs until EXPECT_THROW makes the call.
  const std::pair<const char*, std::function<void()>> calls[] = {
      {"GetServiceStatus", [&] { GetServiceStatus(rt, "otherqx"); }},
      {"checkSevicePath", [&] { checkSevicePath(rt, "otherqx"); }},
      {"InstallService", [&] { InstallService(rt, "otherqx"); }},
      {"RestartService", [&] { RestartService(rt, "otherqx", false); }},
      {"ChangeServicePort", [&] { ChangeServicePort(rt, "otherqx", false); }},
      {"SetConfigPort", [&] { SetConfigPort(rt, "otherqx"); }},
  };
  for (const auto& [name, call] : calls) {
    SCOPED_TRACE(name);
    EXPECT_THROW(call(), UnknownServiceError);
    // The world is not reset between calls, so a command or change left by one entry point also
    // fails the passes after it.
    EXPECT_TRUE(platform.CommandLines().empty());
    EXPECT_EQ(rt.records().apache.Status, "stopped");
    EXPECT_EQ(rt.records().mysql.Status, "running");
    EXPECT_EQ(rt.records().mysql.Port, 3306);
    EXPECT_EQ(ui.panel, "");
  }
  // EXPECT_THROW does not hand out the exception, so a second call is made to read its text. That
  // the call throws at all is already checked in the loop.
  try {
    GetServiceStatus(rt, "otherqx");
  } catch (const UnknownServiceError& e) {
    EXPECT_STREQ(e.what(), "Unknown service: otherqx");
  }
}

TEST_F(UnknownServiceTest, TheStartFailureReadersExplainNothingForIt) {
  // They never throw: nothing to watch, nothing to say.
  const StartWatch watch = WatchStart(rt, "otherqx");
  EXPECT_TRUE(watch.errorLog.empty());
  // Gets the empty watch from above, as a real failed start would, and must return without a panel
  // text or a command.
  ExplainStartFailure(rt, "otherqx", watch);
  EXPECT_EQ(ui.panel, "");
  EXPECT_TRUE(platform.CommandLines().empty());
}

}  // namespace
}  // namespace qx::test
