// The data folder as a whole: counted without following links, copied with
// its tree and times, and nothing ever replaced by a copy or a move.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "platform/data_folder.h"
#include "support/temp_dir.h"

namespace qx::test {
namespace platform_data_folder_test {

namespace fs = std::filesystem;

// Five files of 103016 bytes in all, at several depths, plus a folder with nothing in it. The
// tests count on these numbers, so a file added here changes their expected totals.
void Fill(const TempDir& dir) {
  dir.Put("data/ibdata1", std::string(100000, 'i'));
  dir.Put("data/aria_log_control", "control");
  dir.Put("data/mysql/db.MAI", "index");
  dir.Put("data/mysql/db.MAD", "rows");
  dir.Put("data/shop/deep/er/t.ibd", std::string(3000, 't'));
  fs::create_directories(dir / "data/empty");
}

TEST(DataFolder, ACopyHoldsTheSameTreeBytesAndTimes) {
  TempDir dir;
  Fill(dir);
  // Access time first, then modification time. Both lie far in the past, so a copy stamped with
  // the current time cannot match by chance.
  const timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, (dir / "data/mysql/db.MAD").c_str(), old, 0), 0);
  // An empty string means success; any other text means that the copy failed.
  ASSERT_EQ(CopyFolderTree(dir / "data", dir / "copy"), "");
  const FolderCensus a = TakeCensus(dir / "data");
  const FolderCensus b = TakeCensus(dir / "copy");
  ASSERT_TRUE(a.readable && b.readable);
  EXPECT_EQ(a.files, 5u);
  // The small terms are the lengths of "control", "index" and "rows".
  EXPECT_EQ(a.bytes, 100000u + 7 + 5 + 4 + 3000);
  EXPECT_EQ(b.files, a.files);
  EXPECT_EQ(b.bytes, a.bytes);
  EXPECT_EQ(dir.Get("copy/shop/deep/er/t.ibd"), std::string(3000, 't'));
  // The census counts files, so a lost empty folder would not show in the totals above.
  EXPECT_TRUE(fs::is_directory(dir / "copy/empty"));
  struct stat st {};
  ASSERT_EQ(::stat((dir / "copy/mysql/db.MAD").c_str(), &st), 0);
  EXPECT_EQ(st.st_mtim.tv_sec, 1000000000);
}

TEST(DataFolder, NothingThereIsReplaced) {
  TempDir dir;
  Fill(dir);
  // One name of the five is already taken, in a destination folder that exists.
  dir.Put("copy/ibdata1", "older");
  EXPECT_NE(CopyFolderTree(dir / "data", dir / "copy"), "");
  EXPECT_EQ(dir.Get("copy/ibdata1"), "older");
  dir.Put("aside/aria_log_control", "moved before");
  EXPECT_NE(MoveAside(dir / "data/aria_log_control", dir / "aside/aria_log_control"), "");
  // A refused move must leave its source in place as well; the next move, to a free name, needs it
  // there.
  EXPECT_EQ(dir.Get("data/aria_log_control"), "control");
  EXPECT_EQ(MoveAside(dir / "data/aria_log_control", dir / "aside/aria_log_control.2"), "");
  EXPECT_EQ(dir.Get("aside/aria_log_control.2"), "control");
}

TEST(DataFolder, LinksAndSpecialFilesAreNamedNotFollowed) {
  TempDir dir;
  Fill(dir);
  dir.Put("elsewhere/huge", std::string(50000, 'h'));
  // The link leads to a 50000-byte file outside the tree. Had the census followed it, there would
  // be six files instead of five.
  fs::create_directory_symlink(dir / "elsewhere", dir / "data/shop/linked");
  ASSERT_EQ(::mkfifo((dir / "data/mysql/pipe").c_str(), 0600), 0);
  const FolderCensus inside = TakeCensus(dir / "data/");
  EXPECT_TRUE(inside.readable);
  EXPECT_EQ(inside.files, 5u);
  // The link and the FIFO are listed here and stay out of the file count.
  EXPECT_EQ(inside.special.size(), 2u);
  // A copy never reads the FIFO (it would wait for a writer) or follows the link.
  EXPECT_NE(CopyFolderTree(dir / "data", dir / "copy"), "");

  fs::create_directory_symlink(dir / "data", dir / "linked-data");
  // With a trailing slash the system resolves a link to its folder even for lstat, so both
  // spellings have to be tried.
  for (const std::string& spelling : {dir / "linked-data", dir / "linked-data/"}) {
    const FolderCensus link = TakeCensus(spelling);
    EXPECT_TRUE(link.isLink) << spelling;
    EXPECT_FALSE(link.readable);
  }
  // The ending matches whatever its case: .mai finds db.MAI, and db.MAD beside it is left out.
  EXPECT_EQ(FindFilesEndingIn(dir / "data", ".mai"),
            std::vector<std::string>{dir / "data/mysql/db.MAI"});
}

TEST(DataFolder, FreeSpaceIsTold) {
  TempDir dir;
  const std::optional<uint64_t> free = FreeBytesOnDrive(dir.path());
  // Asserted, not expected, because the next line reads the value.
  ASSERT_TRUE(free);
  EXPECT_GT(*free, 0u);
  EXPECT_FALSE(FreeBytesOnDrive(dir / "missing/folder"));
}

}  // namespace platform_data_folder_test
}  // namespace qx::test
