// One front end per installation: a second window is turned away.
#include <unistd.h>

#include <filesystem>

#include "app/frontend_guard.h"
#include "gui_fixture.h"

namespace qx::test {
namespace {

using FrontEnd = GuiTest;

TEST_F(FrontEnd, SecondInstanceIsToldWhoHoldsTheInstallation) {
  ui = std::make_unique<QtUi>(desktop);
  rt = std::make_unique<Runtime>(platform, *ui);
  EXPECT_EQ(RunnerLocationOf(platform.programPath), root + "runner/");

  // Another process (this test's parent stands in for it) holds the lock.
  const std::string lockPath = FrontEndLockPath(root + "runner/");
  WriteFile(lockPath.substr(root.size()), std::to_string(getppid()) + "\n");
  FrontEndLock second;
  EXPECT_FALSE(TakeFrontEndLock(*rt, desktop, second));
  ASSERT_EQ(desktop.messages.size(), 1u);
  EXPECT_NE(desktop.messages[0].find("进程 " + std::to_string(getppid())), std::string::npos)
      << desktop.messages[0];

  // Once it is gone, the window takes the lock.
  std::filesystem::remove(lockPath);
  FrontEndLock first;
  EXPECT_TRUE(TakeFrontEndLock(*rt, desktop, first));
  EXPECT_TRUE(first.held());
}

}  // namespace
}  // namespace qx::test
