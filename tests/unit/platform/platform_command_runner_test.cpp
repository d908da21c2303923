// ExecuteCommand on the real POSIX platform: the runner's promises that only
// a real child can show.
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "base/command_runner.h"
#include "base/runtime.h"
#include "fakes/fake_ui.h"
#include "flows/site_actions.h"
#include "platform/commandline.h"
#include "platform/real_platform.h"
#include "platform_test_support.h"
#include "site/backup.h"
#include "support/proc_stat.h"

namespace qx {
namespace {

class RealRunner : public ::testing::Test {
 protected:
  RealPlatform platform;
  test::FakeUi ui;
  Runtime rt{platform, ui};
  test::ScratchDir dir;
  void SetUp() override { rt.records().os.Location = dir.path() + "/"; }
};

TEST_F(RealRunner, JoinsStdoutThenStderrAndRunsInTheProgramFolder) {
  // stdout without a final break: its last line and stderr's first come back joined.
  const std::string script = "echo e1 >&2; printf 'o1\\r\\no2'; printf 'e2\\n' >&2; pwd >&2";
  auto out = ExecuteCommand(rt, JoinCommandLine({"/bin/sh", "-c", script}), {.wait = true});
  EXPECT_EQ(out.lines, (std::vector<std::string>{"o1", "o2e1", "e2", dir.path()}));
  EXPECT_EQ(out.exitCode, 0);
}

TEST_F(RealRunner, StartFailureCarriesTheSystemCodeAndHidesSecrets) {
  try {
    ExecuteCommand(rt, "qx_missing_tool --password=Hunter2x",
                   {.wait = true, .textsToHide = {"Hunter2x"}});
    ADD_FAILURE() << "a missing program started";
  } catch (const CommandStartError& e) {
    EXPECT_STREQ(e.what(), "Failed to execute qx_missing_tool --password=******** : 2");
  }
}

TEST_F(RealRunner, TheUsersLongJobsOutliveTheBoundThatEndsAHungTool) {
  rt.CommandTimeoutMs = 300;
  // A backup that takes longer than the bound, as a big site's does: ended
  // half-way it would report nothing and leave a cut archive behind.
  rt.records().php.Exe = "/bin/sh";
  rt.records().product.Id = "quorix";
  rt.records().product.BackFile = dir.Put("backup.sh",
                                          "sleep 1\n"
                                          "echo 'Backuping database, successfully saved'\n"
                                          "echo 'Backuping files, successfully saved'\n");
  EXPECT_FALSE(RunBackup(rt).value_or("").empty()) << ui.panel;
  EXPECT_NE(ui.panel.find("Database 备份成功。  Files 备份成功。  "), std::string::npos)
      << ui.panel;
  EXPECT_EQ(ui.panel.find("已被终止"), std::string::npos) << ui.panel;

  // A tool that hangs is still ended at the bound, long before its 30 s.
  const auto t0 = std::chrono::steady_clock::now();
  const CommandOutput hung = ExecuteCommand(rt, JoinCommandLine({"/bin/sh", "-c", "sleep 30"}));
  EXPECT_TRUE(hung.timedOut);
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(10));
}

// A cut asked for from another thread (the window ends, a watch gives way):
// a command without a time limit is ended with its whole tree, a bounded one
// only where the runtime says its commands may all be ended, and no command
// starts after it.
TEST_F(RealRunner, ACutEndsTheCommandsItMayAndStartsNoneAfter) {
  const struct Case {
    const char* what;
    TimeLimit limit;
    bool everyCommand;
  } cases[] = {
      {"no time limit", TimeLimit::kNone, false},
      {"bounded, the runtime's commands all endable", TimeLimit::kBounded, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    rt.cutRequested = false;
    rt.cutEndsEveryCommand = c.everyCommand;
    const std::string pidFile = dir / "tree.pid";
    std::thread cutter([&] {
      // Once the tree is up: the grandchild has written its pid.
      for (int i = 0; i < 500 && !std::filesystem::exists(pidFile); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      rt.cutRequested = true;
    });
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_THROW(
        ExecuteCommand(
            rt, JoinCommandLine({"/bin/sh", "-c", "sleep 30 & echo $! > " + pidFile + "; wait"}),
            {.wait = true, .timeLimit = c.limit}),
        CommandCutError);
    cutter.join();
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(10));
    std::string pid;
    std::ifstream(pidFile) >> pid;
    ASSERT_FALSE(pid.empty());
    bool ended = false;
    for (int i = 0; i < 500 && !(ended = test::ProcEnded(std::stoi(pid))); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(ended) << "the grandchild " << pid << " survived";
    std::filesystem::remove(pidFile);
    EXPECT_THROW(ExecuteCommand(rt, JoinCommandLine({"/bin/sh", "-c", "true"}), {.wait = true}),
                 CommandCutError);
  }
}

// The folder window: an explorer that keeps the output it was given open for
// as long as its window is open. Waiting on that output would freeze the window
// for the 30 s this one lives.
TEST_F(RealRunner, AFolderWindowIsLetGoAtOnceAndLivesOnOutsideOurGroup) {
  test::ScratchDir bin;
  const std::string pidFile = dir / "explorer.pid";
  const std::string explorer =
      bin.Put("explorer", "#!/bin/sh\necho $$ > " + pidFile + ".tmp\nmv " + pidFile + ".tmp " +
                              pidFile + "\nexec sleep 30\n");
  ::chmod(explorer.c_str(), 0755);
  const char* old = std::getenv("PATH");
  const std::string saved = old ? old : "";
  ::setenv("PATH", (bin.path() + ":" + saved).c_str(), 1);
  const auto t0 = std::chrono::steady_clock::now();
  OpenFolderInExplorer(rt, dir.path() + "/logs/");
  const auto took = std::chrono::steady_clock::now() - t0;
  ::setenv("PATH", saved.c_str(), 1);
  EXPECT_LT(took, std::chrono::seconds(10));

  const std::string pid = test::AwaitLine(pidFile);
  ASSERT_FALSE(pid.empty()) << "explorer never ran";
  const auto info = test::ReadProc(std::stoi(pid));
  ASSERT_TRUE(info.has_value()) << "the folder window was closed";
  EXPECT_NE(info->state, 'Z');
  EXPECT_NE(info->ppid, ::getpid());
  EXPECT_NE(info->pgrp, ::getpgrp());
  EXPECT_TRUE(test::OurZombies().empty());
  ::kill(std::stoi(pid), SIGKILL);
}

}  // namespace
}  // namespace qx
