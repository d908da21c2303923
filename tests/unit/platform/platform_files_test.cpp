#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform_test_support.h"

namespace qx {
namespace {

using test::ScratchDir;

mode_t ModeOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

TEST(SplitLines, BreaksAtCrLfLfAndLoneCr) {
  using L = std::vector<std::string>;
  struct Case {
    std::string bytes;
    L lines;
  } cases[] = {
      {"", {}},
      {"a", {"a"}},
      {"a\r\n", {"a"}},
      {"a\r\nb\nc\rd", {"a", "b", "c", "d"}},
      {"\n", {""}},
      {"\r\n\r\n", {"", ""}},
      {"a\n\rb", {"a", "", "b"}},  // LF CR is two breaks
      {"a\r\r\nb", {"a", "", "b"}},
      {std::string("x\0y\n\xFF", 5), {std::string("x\0y", 3), "\xFF"}},
      // A line that is most of the text, where it may keep the text's buffer.
      {"a\r\nlonger last line", {"a", "longer last line"}},
      {"a\nlonger last line\r\n", {"a", "longer last line"}},
      {"a\nlonger last line\r", {"a", "longer last line"}},
      {"longer first line\nb\n", {"longer first line", "b"}},
      {"long line\n\n", {"long line", ""}},
      {"\r\n", {""}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SplitLines(c.bytes), c.lines) << c.bytes;
    EXPECT_EQ(SplitLines(std::string(c.bytes)), c.lines) << "moved: " << c.bytes;
  }
}

TEST(ReadFileBytes, EveryFailureIsAFileError) {
  ScratchDir dir;
  const std::string big = dir / "big";
  std::string bytes(300000, '\0');
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i % 253);
  WriteFileAtomic(big, bytes);
  EXPECT_TRUE(ReadFileBytes(big) == bytes) << "several read pieces, bytes unchanged";

  // Root reads past any mode bits, and CI runs as root: the cases below fail
  // for root as well. A folder opens on POSIX and fails only at the first
  // read; so does this process's own memory file (nothing is mapped at its
  // offset 0), which is a file that opens and then cannot be read. A path
  // through a regular file fails at the open.
  const std::string plain = dir / "plain";
  WriteFileAtomic(plain, "x");
  std::vector<std::string> unreadable = {dir.path(), dir / "missing", plain + "/child",
                                         "/proc/self/mem"};
  const std::string locked = dir / "locked";
  WriteFileAtomic(locked, "x");
  ::chmod(locked.c_str(), 0);
  if (::access(locked.c_str(), R_OK) != 0) unreadable.push_back(locked);
  for (const auto& path : unreadable) {
    SCOPED_TRACE(path);
    try {
      ReadFileBytes(path);
      ADD_FAILURE() << "read: " << path;
    } catch (const FileError& e) {
      EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
    }
  }
}

// A FIFO or a device in place of a file must neither hang the reader (open
// waits for a FIFO's writer) nor fill memory (/dev/zero never ends).
TEST(ReadRegularFile, ReadsRegularFilesWithinTheBoundAndRefusesTheRest) {
  ScratchDir dir;
  WriteFileAtomic(dir / "ten", "0123456789");
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  std::filesystem::create_symlink("/dev/zero", dir / "zero");
  std::filesystem::create_symlink(dir / "fifo", dir / "to-fifo");
  struct Case {
    std::string path;
    size_t limit;
    ReadOutcome outcome;
    std::string bytes;
  } cases[] = {
      {dir / "ten", 10, ReadOutcome::kRead, "0123456789"},
      {dir / "ten", 9, ReadOutcome::kTooLarge, ""},
      {dir / "missing", 10, ReadOutcome::kMissing, ""},
      {dir / "ten/child", 10, ReadOutcome::kMissing, ""},
      {dir.path(), 10, ReadOutcome::kNotRegular, ""},
      {dir / "fifo", 10, ReadOutcome::kNotRegular, ""},
      {dir / "to-fifo", 10, ReadOutcome::kNotRegular, ""},
      {dir / "zero", 10, ReadOutcome::kNotRegular, ""},
  };
  for (const auto& c : cases) {
    const RegularFileRead read = ReadRegularFile(c.path, c.limit);
    EXPECT_EQ(read.outcome, c.outcome) << c.path << " limit " << c.limit;
    EXPECT_EQ(read.bytes, c.bytes) << c.path;
  }
  // A file that says it is empty and is not (/proc) is read to its end.
  EXPECT_NE(ReadRegularFile("/proc/self/status", 1 << 20).bytes.find("Pid:"), std::string::npos);

  // The readers built on it refuse the same, with the path in the error.
  for (const std::string& path : {dir / "fifo", dir / "zero"}) {
    EXPECT_THROW(ReadFileBytes(path), FileError) << path;
    EXPECT_THROW(ReadFileRange(path, 0, 10), FileError) << path;
    EXPECT_EQ(ReadOrEmpty(path), "") << path;
  }
  EXPECT_EQ(ReadFileRange(dir / "ten", 8, 10), "89");
}

TEST(WriteFileAtomic, ReplacesContentAndLeavesNoTemporaryFile) {
  ScratchDir dir;
  const std::string f = dir / "httpd.conf";
  WriteFileAtomic(f, "old contents that are longer");
  WriteFileAtomic(f, std::string("new\0", 4));
  EXPECT_EQ(ReadFileBytes(f), std::string("new\0", 4));
  WriteLines(f, {});
  EXPECT_EQ(ReadFileBytes(f), "");
  WriteLines(f, {"a", "", "b"});
  EXPECT_EQ(ReadFileBytes(f), "a\r\n\r\nb\r\n");
  size_t entries = 0;
  for (auto& e : std::filesystem::directory_iterator(dir.path())) entries += e.exists();
  EXPECT_EQ(entries, 1u);
}

TEST(WriteFileAtomic, KeepsPermissions) {
  ScratchDir dir;
  const std::string f = dir / "my.ini";
  WriteFileAtomic(f, "x");
  ::chmod(f.c_str(), 0640);
  WriteFileAtomic(f, "y");
  EXPECT_EQ(ModeOf(f), 0640u);
  ::chmod(f.c_str(), 0755);
  WriteFileAtomic(f, "z");
  EXPECT_EQ(ModeOf(f), 0755u);
}

TEST(WriteFileAtomic, WritesThroughASymbolicLink) {
  ScratchDir dir;
  std::filesystem::create_directory(dir / "real");
  const std::string target = dir / "real/config.user.json";
  const std::string link = dir / "config.user.json";
  WriteFileAtomic(target, "old");
  std::filesystem::create_symlink("real/config.user.json", link);
  WriteFileAtomic(link, "new");
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(ReadFileBytes(target), "new");
}

TEST(WriteFileAtomic, RefusesReadOnlyTargetsAndLeavesThemAlone) {
  ScratchDir dir;
  const std::string f = dir / "locked.php";
  WriteFileAtomic(f, "keep");
  ::chmod(f.c_str(), 0444);
  try {
    WriteFileAtomic(f, "lost");
    ADD_FAILURE() << "a read-only file was replaced";
  } catch (const FileError& e) {
    EXPECT_STREQ(e.what(), "Can not open file.");
  }
  EXPECT_EQ(ReadFileBytes(f), "keep");

  std::filesystem::create_directory(dir / "adir");
  EXPECT_THROW(WriteFileAtomic(dir / "adir", "x"), FileError);
  EXPECT_THROW(WriteFileAtomic(dir / "missing/x.ini", "x"), FileError);
}

TEST(WriteFileAtomic, OwnerOnlyKeepsOthersOut) {
  ScratchDir dir;
  const std::string fresh = dir / "client.cnf";
  WriteFileAtomic(fresh, "[client]\n", true);
  EXPECT_EQ(ModeOf(fresh), 0600u);

  const std::string shared = dir / "shared.cnf";
  WriteFileAtomic(shared, "x");
  ::chmod(shared.c_str(), 0644);
  WriteFileAtomic(shared, "secret", true);
  EXPECT_EQ(ModeOf(shared), 0600u);
}

}  // namespace
}  // namespace qx
