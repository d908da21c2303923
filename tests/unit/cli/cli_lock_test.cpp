// qxctl's side of the front-end lock: it records itself as qxctl while it
// works (so a second window refuses rather than looks for a window to raise),
// and a running window turns it away before anything runs.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "base/runtime.h"
#include "cli/commands.h"
#include "cli/options.h"
#include "cli/terminal_ui.h"
#include "fakes/fake_platform.h"
#include "platform/file_lock.h"
#include "platform/process_alive.h"
#include "support/temp_dir.h"
#include "cli_test_support.h"

namespace qx {
namespace {

using test::ReadAll;

struct LockRun {
  int code = -1;
  std::string err;
  std::string lockWhileWorking;  // the lock file when the first command ran
  size_t commands = 0;
};

LockRun Stop(const test::TempDir& dir) {
  test::FakePlatform platform;
  platform.programPath = dir / "qxctl";
  LockRun r;
  platform.handler = [&](const ProcessRequest&) {
    if (r.lockWhileWorking.empty()) r.lockWhileWorking = dir.Get("runner/.qxlock");
    return ProcessResult{};
  };
  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();
  cli::TerminalUi ui(out, err, /*answerYes=*/false);
  Runtime rt(platform, ui);
  cli::Options options;
  options.command = "stop";
  r.code = cli::RunCommand(rt, ui, options);
  r.err = ReadAll(err);
  std::fclose(out);
  std::fclose(err);
  r.commands = platform.commands.size();
  return r;
}

TEST(CliLock, QxctlRecordsItsKindAndAWindowTurnsItAway) {
  test::TempDir dir("qxclilock_");
  dir.Put("runner/config.ini", "[basic]\r\nforce_x86 = true\r\n");

  const LockRun alone = Stop(dir);
  EXPECT_EQ(alone.lockWhileWorking, std::to_string(CurrentProcessId()) + " qxctl\n");
  // Released on the way out: free, and naming nobody.
  EXPECT_EQ(dir.Get("runner/.qxlock"), "");
  FileLock probe;
  EXPECT_EQ(probe.TryTake(dir / "runner/.qxlock"), FileLock::Take::Taken);
  probe.Release();

  // The test's parent plays a window that works on the installation: it
  // holds the lock and has written its name.
  const std::string window = std::to_string(::getppid());
  FileLock held;
  ASSERT_EQ(held.TryTake(dir / "runner/.qxlock"), FileLock::Take::Taken);
  ASSERT_TRUE(held.Rewrite(window + " window\n"));
  const LockRun refused = Stop(dir);
  EXPECT_EQ(refused.code, 1);
  EXPECT_NE(refused.err.find("另一个控制面板（进程 " + window + "）"), std::string::npos)
      << refused.err;
  EXPECT_EQ(refused.commands, 0u);
  EXPECT_EQ(dir.Get("runner/.qxlock"), window + " window\n");
}

}  // namespace
}  // namespace qx
