#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "platform/file_lock.h"
#include "platform/files.h"
#include "platform_test_support.h"

namespace qx {
namespace {

using test::ScratchDir;
using Take = FileLock::Take;

TEST(FileLock, OneHolderAtATimeAndItsTextReadableMeanwhile) {
  ScratchDir dir;
  const std::string path = dir / "lock";
  FileLock first, second;
  ASSERT_EQ(first.TryTake(path), Take::Taken);
  EXPECT_EQ(second.TryTake(path), Take::HeldByOther);
  EXPECT_FALSE(second.held());

  // Rewritten in place: a shorter text leaves nothing of the longer one.
  ASSERT_TRUE(first.Rewrite("123456 window\n"));
  ASSERT_TRUE(first.Rewrite("7 qxctl\n"));
  EXPECT_EQ(ReadFileBytes(path), "7 qxctl\n");
  EXPECT_FALSE(second.Rewrite("mine\n"));

  first.Release();
  EXPECT_EQ(ReadFileBytes(path), "7 qxctl\n");  // the file and its text stay
  EXPECT_EQ(second.TryTake(path), Take::Taken);
  EXPECT_EQ(first.TryTake(path), Take::HeldByOther);
}

TEST(FileLock, AFileThatCannotBeMadeIsAFailureNotAHolder) {
  ScratchDir dir;
  FileLock lock;
  EXPECT_EQ(lock.TryTake(dir / "missing/lock"), Take::Failed);
  EXPECT_FALSE(lock.held());
}

// The holder empties and rewrites the lock file: a link planted in its place
// (to a settings file, anyone's file) is refused and what it names is left
// as it was; so is anything but a regular file, without waiting on it.
TEST(FileLock, RefusesLinksAndSpecialFiles) {
  ScratchDir dir;
  const std::string precious = dir / "precious";
  WriteFileAtomic(precious, "keep me\n");
  // The symbolic link names a file of one link only: a lock that followed it
  // would find nothing else to refuse.
  const std::string single = dir / "single";
  WriteFileAtomic(single, "keep me too\n");
  ASSERT_EQ(::symlink(single.c_str(), (dir / "symbolic").c_str()), 0);
  ASSERT_EQ(::link(precious.c_str(), (dir / "hard").c_str()), 0);
  ASSERT_EQ(::symlink((dir / "nowhere").c_str(), (dir / "dangling").c_str()), 0);
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  for (const char* name : {"symbolic", "hard", "dangling", "fifo"}) {
    FileLock lock;
    EXPECT_EQ(lock.TryTake(dir / name), Take::Failed) << name;
    EXPECT_FALSE(lock.Rewrite("")) << name;
  }
  EXPECT_EQ(ReadFileBytes(precious), "keep me\n");
  EXPECT_EQ(ReadFileBytes(single), "keep me too\n");
  EXPECT_FALSE(FileExists(dir / "nowhere"));
}

// A program started while we hold the lock (a service, which may run on for
// days) must not keep it once we let it go.
TEST(FileLock, AProgramWeStartDoesNotKeepIt) {
  ScratchDir dir;
  const std::string path = dir / "lock";
  FileLock lock;
  ASSERT_EQ(lock.TryTake(path), Take::Taken);
  // The runner reads the child's output to its end: the child lets it go and
  // lives on (as a service does) while we look.
  test::RunBounded(test::Req("sh -c \"exec >/dev/null 2>&1; sleep 3\"", /*wait=*/false));
  lock.Release();
  FileLock next;
  EXPECT_EQ(next.TryTake(path), Take::Taken);
}

}  // namespace
}  // namespace qx
