#include <gtest/gtest.h>

#include "config/program_folder.h"
#include "config/user_settings.h"
#include "fakes/fake_platform.h"
#include "fakes/fake_ui.h"
#include "platform/paths.h"

namespace qx::test {
namespace {

// The front-end lock, qxctl and the settings must all find one runner folder
// for a program, whatever its path looks like.
TEST(ProgramFolder, TheLockAndTheSettingsAgreeOnTheRunnerFolder) {
  const std::string S = Sep();
  const bool windows = kPathSep == '\\';
  const struct {
    std::string program, location;
  } cases[] = {
      {"/opt/stack/QuorixRunner", "/opt/stack" + S},
      {"/QuorixRunner", S},
      // No folder at all (never a real program path): the root's, not "./".
      {"QuorixRunner", S},
      {"/opt/stack/odd\\QuorixRunner", windows ? "/opt/stack/odd" + S : "/opt/stack" + S},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.program);
    EXPECT_EQ(ProgramLocationOf(c.program), c.location);
    EXPECT_EQ(RunnerLocationOf(c.program), c.location + "runner/");

    FakePlatform platform;
    platform.programPath = c.program;
    FakeUi ui;
    Runtime rt(platform, ui);
    ReadConfigFiles(rt);
    EXPECT_EQ(rt.records().os.Location, ProgramLocationOf(c.program));
    EXPECT_EQ(rt.records().os.RunnerLocation, RunnerLocationOf(c.program));
  }
}

}  // namespace
}  // namespace qx::test
