#include "flows/frontend_lock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "platform/files.h"
#include "platform/process_alive.h"
#include "support/install_folder.h"

namespace qx::test {
namespace {

class FrontEndLockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    runner = dir.Runner();
    lockFile = FrontEndLockPath(runner);
  }
  void Plant(const std::string& text) { std::ofstream(lockFile, std::ios::binary) << text; }

  InstallFolder dir;
  std::string runner, lockFile;
  const std::string self = std::to_string(CurrentProcessId());
};

TEST_F(FrontEndLockTest, TheFirstTakesItTheSecondIsToldWhoHoldsIt) {
  FrontEndLock first;
  ASSERT_TRUE(first.Acquire(runner, FrontEndKind::Window));
  EXPECT_EQ(ReadFileBytes(lockFile), self + " window\n");

  FrontEndLock second;
  EXPECT_FALSE(second.Acquire(runner, FrontEndKind::Qxctl));
  EXPECT_EQ(second.ownerPid(), CurrentProcessId());
  EXPECT_EQ(second.owner().kind, FrontEndKind::Window);
  second.Release();  // not held: must not remove the holder's file
  EXPECT_TRUE(FileExists(lockFile));

  first.Release();
  EXPECT_FALSE(FileExists(lockFile));
  EXPECT_TRUE(second.Acquire(runner, FrontEndKind::Qxctl));
  EXPECT_EQ(ReadFileBytes(lockFile), self + " qxctl\n");
}

// Who holds the lock, as a later front end sees it. A live holder keeps it
// whatever its kind; a dead one is taken over whatever its kind. The kind is
// what lets a second window tell a running window from qxctl.
TEST_F(FrontEndLockTest, TheHolderAndItsKindAsALaterFrontEndSeesThem) {
  struct Case {
    const char* what;
    std::string planted;
    bool taken;
    long ownerPid;
    FrontEndKind ownerKind;
  } const cases[] = {
      // pid 1 is always alive; 999999999 is above any pid the system hands out.
      {"a window", "1 window\n", false, 1, FrontEndKind::Window},
      {"qxctl", "1 qxctl\n", false, 1, FrontEndKind::Qxctl},
      {"an older program: pid only", "1\n", false, 1, FrontEndKind::Unknown},
      {"a kind we do not know", "1 service\n", false, 1, FrontEndKind::Unknown},
      {"a dead window", "999999999 window\n", true, 0, FrontEndKind::Unknown},
      {"a dead older program", "999999999\n", true, 0, FrontEndKind::Unknown},
  };
  for (const auto& c : cases) {
    for (const FrontEndKind mine : {FrontEndKind::Window, FrontEndKind::Qxctl}) {
      const std::string myWord = mine == FrontEndKind::Window ? "window" : "qxctl";
      SCOPED_TRACE(std::string(c.what) + ", taken by " + myWord);
      Plant(c.planted);
      FrontEndLock lock;
      EXPECT_EQ(lock.Acquire(runner, mine), c.taken);
      if (c.taken) {
        EXPECT_EQ(ReadFileBytes(lockFile), self + " " + myWord + "\n");
        EXPECT_EQ(lock.owner().kind, mine);
      } else {
        EXPECT_EQ(ReadFileBytes(lockFile), c.planted);
        EXPECT_EQ(lock.ownerPid(), c.ownerPid);
        EXPECT_EQ(lock.owner().kind, c.ownerKind);
      }
      lock.Release();
      std::filesystem::remove(lockFile);
    }
  }
}

TEST_F(FrontEndLockTest, AFileNamingNobodyIsHeldWhileFreshAndStaleWhenOld) {
  Plant("");
  FrontEndLock lock;
  EXPECT_FALSE(lock.Acquire(runner, FrontEndKind::Window));
  EXPECT_EQ(lock.ownerPid(), 0);
  std::filesystem::last_write_time(
      lockFile, std::filesystem::file_time_type::clock::now() - std::chrono::minutes(5));
  EXPECT_TRUE(lock.Acquire(runner, FrontEndKind::Window));
}

TEST_F(FrontEndLockTest, ReleaseLeavesAFileThatNoLongerNamesUs) {
  FrontEndLock lock;
  ASSERT_TRUE(lock.Acquire(runner, FrontEndKind::Qxctl));
  Plant("1 window\n");  // taken over meanwhile (pid 1 is always alive)
  lock.Release();
  EXPECT_EQ(ReadFileBytes(lockFile), "1 window\n");
  EXPECT_FALSE(lock.Acquire(runner, FrontEndKind::Qxctl));
  EXPECT_EQ(lock.ownerPid(), 1);
}

TEST_F(FrontEndLockTest, NoRunnerFolderMeansNoLockAndNoOwner) {
  FrontEndLock lock;
  EXPECT_FALSE(lock.Acquire(dir.path() + "/missing/", FrontEndKind::Window));
  EXPECT_EQ(lock.ownerPid(), 0);
}

TEST(FrontEndLockParse, OwnerText) {
  constexpr auto kUnknown = FrontEndKind::Unknown;
  struct Case {
    std::string text;
    long pid;
    FrontEndKind kind;
  } cases[] = {
      {"1234\n", 1234, kUnknown},
      {" 42 \r\n", 42, kUnknown},
      {"1234 window\n", 1234, FrontEndKind::Window},
      {"77\r\nqxctl\r\n", 77, FrontEndKind::Qxctl},
      {"5 later\n", 5, kUnknown},
      {"", 0, kUnknown},
      {"abc", 0, kUnknown},
      {"12ab", 0, kUnknown},
      {"12window", 0, kUnknown},
      {"12 window qxctl", 0, kUnknown},
      {"window 12", 0, kUnknown},
      {"-5", 0, kUnknown},
      {"99999999999999999999 window", 0, kUnknown},
  };
  for (const auto& c : cases) {
    const LockOwner owner = ParseLockOwner(c.text);
    EXPECT_EQ(owner.pid, c.pid) << c.text;
    EXPECT_EQ(owner.kind, c.kind) << c.text;
  }
  // What a holder writes reads back as itself.
  for (const FrontEndKind kind : {FrontEndKind::Window, FrontEndKind::Qxctl}) {
    const LockOwner owner = ParseLockOwner(LockFileText(4321, kind));
    EXPECT_EQ(owner.pid, 4321);
    EXPECT_EQ(owner.kind, kind);
  }
}

TEST(FrontEndChannel, OneNamePerInstallationFolder) {
  const std::string a = FrontEndChannelName("/srv/quorix_a/runner/");
  EXPECT_EQ(a, FrontEndChannelName("/srv/quorix_a/runner/"));
  EXPECT_NE(a, FrontEndChannelName("/srv/quorix_b/runner/"));
  EXPECT_EQ(a.rfind("QuorixRunner-", 0), 0u) << a;
  // Short enough for a socket path below any temporary folder.
  EXPECT_LE(a.size(), 32u);
  EXPECT_EQ(a.find_first_of("/\\"), std::string::npos) << a;
}

}  // namespace
}  // namespace qx::test
