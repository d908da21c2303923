// ExecuteCommand on the real POSIX platform: the runner's promises that only
// a real child can show.
#include "base/command_runner.h"
#include "base/runtime.h"
#include "fakes/fake_ui.h"
#include "platform/commandline.h"
#include "platform/real_platform.h"
#include "platform_test_support.h"

namespace qx {
namespace {

class RealRunner : public ::testing::Test {
 protected:
  RealPlatform platform;
  test::FakeUi ui;
  Runtime rt{platform, ui};
  test::ScratchDir dir;
  void SetUp() override { rt.os.Location = dir.path() + "/"; }
};

TEST_F(RealRunner, JoinsStdoutThenStderrAndRunsInTheProgramFolder) {
  // stdout without a final break: its last line and stderr's first come back joined.
  const std::string script = "echo e1 >&2; printf 'o1\\r\\no2'; printf 'e2\\n' >&2; pwd >&2";
  auto out = ExecuteCommand(rt, JoinCommandLine({"/bin/sh", "-c", script}), true, true);
  EXPECT_EQ(out.lines, (std::vector<std::string>{"o1", "o2e1", "e2", dir.path()}));
  EXPECT_EQ(out.exitCode, 0);
}

TEST_F(RealRunner, StartFailureCarriesTheSystemCodeAndHidesSecrets) {
  try {
    ExecuteCommand(rt, "qx_missing_tool --password=Hunter2x", true, true, {"Hunter2x"});
    ADD_FAILURE() << "a missing program started";
  } catch (const CommandStartError& e) {
    EXPECT_STREQ(e.what(), "Failed to execute qx_missing_tool --password=******** : 2");
  }
}

}  // namespace
}  // namespace qx
