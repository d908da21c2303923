#include "flows/frontend_lock.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "fakes/fake_platform.h"
#include "fakes/fake_ui.h"
#include "platform/file_lock.h"
#include "platform/files.h"
#include "platform/process_alive.h"
#include "support/install_folder.h"

namespace qx::test {
namespace {

// Tells when someone has read a file (opened it for reading and closed it
// again): an order by events, where a sleep would only guess.
class ReadOfFile {
 public:
  explicit ReadOfFile(const std::string& path) : fd_(::inotify_init1(IN_CLOEXEC)) {
    if (fd_ >= 0) ::inotify_add_watch(fd_, path.c_str(), IN_CLOSE_NOWRITE);
  }
  ~ReadOfFile() {
    if (fd_ >= 0) ::close(fd_);
  }
  ReadOfFile(const ReadOfFile&) = delete;
  ReadOfFile& operator=(const ReadOfFile&) = delete;
  bool Wait(int timeoutMs) {
    pollfd p{fd_, POLLIN, 0};
    if (fd_ < 0 || ::poll(&p, 1, timeoutMs) != 1) return false;
    char events[4096];
    return ::read(fd_, events, sizeof events) > 0;
  }

 private:
  int fd_;
};

class FrontEndLockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    runner = dir.Runner();
    lockFile = FrontEndLockPath(runner);
  }
  void Plant(const std::string& text) { std::ofstream(lockFile, std::ios::binary) << text; }
  // Another front end that holds the lock and has written text: the
  // operating system's lock on its own open file (the same as another
  // process's, for the lock is the open file's).
  void HoldAs(FileLock& holder, const std::string& text) {
    ASSERT_EQ(holder.TryTake(lockFile), FileLock::Take::Taken);
    ASSERT_TRUE(holder.Rewrite(text));
  }

  InstallFolder dir;
  std::string runner, lockFile;
  const std::string self = std::to_string(CurrentProcessId());
  const std::string parent = std::to_string(::getppid());
};

TEST_F(FrontEndLockTest, TheFirstTakesItTheSecondIsToldWhoHoldsIt) {
  FrontEndLock first;
  ASSERT_TRUE(first.Acquire(runner, FrontEndKind::Window));
  EXPECT_EQ(ReadFileBytes(lockFile), self + " window\n");

  FrontEndLock second;
  EXPECT_FALSE(second.Acquire(runner, FrontEndKind::Qxctl));
  EXPECT_EQ(second.ownerPid(), CurrentProcessId());
  EXPECT_EQ(second.owner().kind, FrontEndKind::Window);
  second.Release();  // not held: must leave the holder's lock and text alone
  EXPECT_EQ(ReadFileBytes(lockFile), self + " window\n");
  EXPECT_FALSE(second.Acquire(runner, FrontEndKind::Qxctl));

  // The file stays (a removed file is what let two front ends both take it),
  // without a name that is no longer true.
  first.Release();
  EXPECT_EQ(ReadFileBytes(lockFile), "");
  EXPECT_TRUE(second.Acquire(runner, FrontEndKind::Qxctl));
  EXPECT_EQ(ReadFileBytes(lockFile), self + " qxctl\n");
}

// Who holds the lock, as a later front end sees it. Only a holder of the
// operating system's lock keeps it, whatever its text; the text then tells
// who it is and its kind (which lets a second window tell a running window
// from qxctl). A file nobody holds is taken whatever it names: a dead
// process, or a living one that is not a front end at all (its pid handed
// out again, as after a reboot).
TEST_F(FrontEndLockTest, TheHolderAndItsKindAsALaterFrontEndSeesThem) {
  struct Case {
    const char* what;
    std::string text;
    bool held;
    FrontEndKind ownerKind;
  } const cases[] = {
      {"a window", parent + " window\n", true, FrontEndKind::Window},
      {"qxctl", parent + " qxctl\n", true, FrontEndKind::Qxctl},
      {"an older program: pid only", parent + "\n", true, FrontEndKind::Unknown},
      {"a kind we do not know", parent + " service\n", true, FrontEndKind::Unknown},
      // pid 1 is always alive; 999999999 is above any pid the system hands out.
      {"a living stranger, unheld", "1 window\n", false, FrontEndKind::Unknown},
      {"a living stranger, older text, unheld", "1\n", false, FrontEndKind::Unknown},
      {"a dead window, unheld", "999999999 window\n", false, FrontEndKind::Unknown},
      {"nobody, unheld", "", false, FrontEndKind::Unknown},
      {"garbage, unheld", "12ab window x", false, FrontEndKind::Unknown},
  };
  for (const auto& c : cases) {
    for (const FrontEndKind mine : {FrontEndKind::Window, FrontEndKind::Qxctl}) {
      const std::string myWord = mine == FrontEndKind::Window ? "window" : "qxctl";
      SCOPED_TRACE(std::string(c.what) + ", taken by " + myWord);
      FileLock holder;
      if (c.held) {
        HoldAs(holder, c.text);
      } else {
        Plant(c.text);
      }
      FrontEndLock lock;
      EXPECT_EQ(lock.Acquire(runner, mine), !c.held);
      if (c.held) {
        EXPECT_EQ(ReadFileBytes(lockFile), c.text);
        EXPECT_EQ(lock.ownerPid(), ::getppid());
        EXPECT_EQ(lock.owner().kind, c.ownerKind);
      } else {
        EXPECT_EQ(ReadFileBytes(lockFile), self + " " + myWord + "\n");
        EXPECT_EQ(lock.owner().kind, mine);
      }
      lock.Release();
      holder.Release();
      std::filesystem::remove(lockFile);
    }
  }
}

// A holder writes its name just after it takes the lock; until then, or
// while the text is still that of a holder that died, the holder is nobody a
// later front end can name. It waits briefly for the name, and without one
// names nobody (never a process that is gone, nor one the system has since
// given its pid).
TEST_F(FrontEndLockTest, AHolderIsNamedOnceItHasWrittenItsName) {
  for (const char* stale : {"", "999999999 window\n"}) {
    SCOPED_TRACE(std::string("text before: ") + stale);
    FileLock holder;
    HoldAs(holder, stale);
    FrontEndLock lock;
    EXPECT_FALSE(lock.Acquire(runner, FrontEndKind::Window));
    EXPECT_EQ(lock.ownerPid(), 0);

    // The name comes once the next taker has read the file and found none.
    ReadOfFile read(lockFile);
    std::thread writer([&] {
      EXPECT_TRUE(read.Wait(10000));
      holder.Rewrite(parent + " window\n");
    });
    EXPECT_FALSE(lock.Acquire(runner, FrontEndKind::Window));
    writer.join();
    EXPECT_EQ(lock.ownerPid(), ::getppid());
    EXPECT_EQ(lock.owner().kind, FrontEndKind::Window);
  }
}

TEST_F(FrontEndLockTest, TheRefusalNamesTheHolderOrTheFile) {
  test::FakePlatform platform;
  platform.programPath = dir.Program();
  FakeUi ui;
  Runtime rt(platform, ui);
  FrontEndLock mine;
  EXPECT_EQ(TakeInstallationLock(rt, mine, FrontEndKind::Window), std::nullopt);

  FrontEndLock other;
  const std::optional<std::string> refusal = TakeInstallationLock(rt, other, FrontEndKind::Qxctl);
  ASSERT_TRUE(refusal);
  EXPECT_NE(refusal->find("（进程 " + self + "）"), std::string::npos) << *refusal;

  const std::string missing = dir.path() + "/missing/QuorixRunner";
  platform.programPath = missing;
  const std::optional<std::string> noFolder = TakeInstallationLock(rt, other, FrontEndKind::Qxctl);
  ASSERT_TRUE(noFolder);
  EXPECT_EQ(*noFolder, "Cannot take the lock " + dir.path() + "/missing/runner/.qxlock");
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
