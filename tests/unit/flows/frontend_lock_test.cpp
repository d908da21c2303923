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
  ASSERT_TRUE(first.Acquire(runner));
  EXPECT_EQ(ReadFileBytes(lockFile), self + "\n");

  FrontEndLock second;
  EXPECT_FALSE(second.Acquire(runner));
  EXPECT_EQ(second.ownerPid(), CurrentProcessId());
  second.Release();  // not held: must not remove the holder's file
  EXPECT_TRUE(FileExists(lockFile));

  first.Release();
  EXPECT_FALSE(FileExists(lockFile));
  EXPECT_TRUE(second.Acquire(runner));
}

TEST_F(FrontEndLockTest, ALockLeftByADeadProcessIsTakenOver) {
  Plant("999999999\n");  // above any pid the system hands out
  FrontEndLock lock;
  EXPECT_TRUE(lock.Acquire(runner));
  EXPECT_EQ(ReadFileBytes(lockFile), self + "\n");
}

TEST_F(FrontEndLockTest, AFileNamingNobodyIsHeldWhileFreshAndStaleWhenOld) {
  Plant("");
  FrontEndLock lock;
  EXPECT_FALSE(lock.Acquire(runner));
  EXPECT_EQ(lock.ownerPid(), 0);
  std::filesystem::last_write_time(
      lockFile, std::filesystem::file_time_type::clock::now() - std::chrono::minutes(5));
  EXPECT_TRUE(lock.Acquire(runner));
}

TEST_F(FrontEndLockTest, ReleaseLeavesAFileThatNoLongerNamesUs) {
  FrontEndLock lock;
  ASSERT_TRUE(lock.Acquire(runner));
  Plant("1\n");  // taken over meanwhile (pid 1 is always alive)
  lock.Release();
  EXPECT_EQ(ReadFileBytes(lockFile), "1\n");
  EXPECT_FALSE(lock.Acquire(runner));
  EXPECT_EQ(lock.ownerPid(), 1);
}

TEST_F(FrontEndLockTest, NoRunnerFolderMeansNoLockAndNoOwner) {
  FrontEndLock lock;
  EXPECT_FALSE(lock.Acquire(dir.path() + "/missing/"));
  EXPECT_EQ(lock.ownerPid(), 0);
}

TEST(FrontEndLockParse, OwnerText) {
  struct Case {
    std::string text;
    long pid;
  } cases[] = {{"1234\n", 1234}, {" 42 \r\n", 42},           {"", 0}, {"abc", 0}, {"12ab", 0},
               {"-5", 0},        {"99999999999999999999", 0}};
  for (const auto& c : cases) EXPECT_EQ(ParseLockOwner(c.text), c.pid) << c.text;
}

}  // namespace
}  // namespace qx::test
