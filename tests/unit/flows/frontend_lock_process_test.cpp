// The front-end lock between real processes: front ends that start at the
// same moment, and a holder that dies without a word.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <string>

#include "flows/frontend_lock.h"
#include "support/install_folder.h"

namespace qx::test {
namespace {

// One byte through a pipe, or the end of it.
char ReadByte(int fd) {
  char c = 0;
  while (::read(fd, &c, 1) < 0 && errno == EINTR) {
  }
  return c;
}

// The signals between the test and its front ends: the end of `go` starts
// them, each reports '1' (taken) or '0' on `report`, and the end of `done`
// ends them.
struct Signals {
  int go[2], report[2], done[2];
  Signals() {
    EXPECT_EQ(::pipe(go), 0);
    EXPECT_EQ(::pipe(report), 0);
    EXPECT_EQ(::pipe(done), 0);
  }
  ~Signals() {
    for (int fd : {go[0], go[1], report[0], report[1], done[0], done[1]}) ::close(fd);
  }
  void Start() { Close(go[1]); }
  char Report() { return ReadByte(report[0]); }
  void End() { Close(done[1]); }
  static void Close(int& fd) {
    ::close(fd);
    fd = -1;
  }
};

// A front end in a child process: waits for the start, tries to take the
// lock, reports, and keeps what it has until the end.
pid_t StartFrontEnd(const std::string& runner, FrontEndKind kind, Signals& s) {
  const pid_t pid = ::fork();
  if (pid != 0) return pid;
  // Only the test holds the writing ends, so their close reaches us.
  ::close(s.go[1]);
  ::close(s.done[1]);
  ReadByte(s.go[0]);
  FrontEndLock lock;
  const char taken = lock.Acquire(runner, kind) ? '1' : '0';
  (void)!::write(s.report[1], &taken, 1);
  ReadByte(s.done[0]);
  ::_exit(0);  // the process's end ends the lock, as it would for a killed front end
}

// The lock left by a front end that died names a process that is gone. Two
// front ends that start at once must still never both take it over.
TEST(FrontEndLockAcrossProcesses, TwoStartingAtOnceOverAStaleLockNeverBothHoldIt) {
  InstallFolder dir;
  const std::string runner = dir.Runner();
  constexpr int kRounds = 300;
  int both = 0, neither = 0;
  for (int round = 0; round < kRounds; ++round) {
    // 999999999 is above any pid the system hands out.
    std::ofstream(FrontEndLockPath(runner), std::ios::binary | std::ios::trunc)
        << "999999999 window\n";
    Signals s;
    const pid_t a = StartFrontEnd(runner, FrontEndKind::Window, s);
    const pid_t b = StartFrontEnd(runner, FrontEndKind::Qxctl, s);
    s.Start();
    const int holders = (s.Report() == '1') + (s.Report() == '1');
    s.End();
    ::waitpid(a, nullptr, 0);
    ::waitpid(b, nullptr, 0);
    both += holders == 2;
    neither += holders == 0;
  }
  EXPECT_EQ(both, 0) << "rounds in which both took the lock, of " << kRounds;
  EXPECT_EQ(neither, 0) << "rounds in which neither took the lock, of " << kRounds;
}

TEST(FrontEndLockAcrossProcesses, AKilledHolderLeavesTheLockFree) {
  InstallFolder dir;
  const std::string runner = dir.Runner();
  Signals s;
  const pid_t holder = StartFrontEnd(runner, FrontEndKind::Window, s);
  s.Start();
  ASSERT_EQ(s.Report(), '1');

  FrontEndLock meanwhile;
  EXPECT_FALSE(meanwhile.Acquire(runner, FrontEndKind::Qxctl));
  EXPECT_EQ(meanwhile.ownerPid(), holder);
  EXPECT_EQ(meanwhile.owner().kind, FrontEndKind::Window);

  ::kill(holder, SIGKILL);
  ::waitpid(holder, nullptr, 0);
  FrontEndLock after;
  EXPECT_TRUE(after.Acquire(runner, FrontEndKind::Qxctl));
}

}  // namespace
}  // namespace qx::test
