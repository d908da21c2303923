/*
 * Builds dump folders in a temporary root, applies the limits on count and total size, and
 * compares what is left on disk. PutDump writes a folder whose manifest agrees with its file, so a
 * test makes a dump incomplete by spoiling one thing afterwards or by leaving the manifest out.
 * Folders reads the names back without judging them, whereas ListDumps and ApplyDumpRetention have
 * to tell complete dumps from the rest.
 */
#include "flows/db_retention.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "base/sha256.h"
#include "flows/db_dump.h"
#include "support/temp_dir.h"

namespace qx::test {
namespace {

namespace fs = std::filesystem;

// A complete dump as the dump writes it: one file and its manifest.
void PutDump(const TempDir& root, const std::string& name, size_t bytes) {
  const std::string tail = "\n-- Dump completed on 2026-12-18\n";
  // bytes has to be at least the 33 characters of tail, or the unsigned subtraction wraps round.
  // For 100 the text is 67 times x and then the tail, exactly the size the manifest states.
  const std::string text = std::string(bytes - tail.size(), 'x') + tail;
  Sha256 hash;
  hash.Update(text);
  root.Put(name + "/shop.sql", text);
  root.Put(name + "/manifest.json",
           R"({"format": 1, "time": "", "serverVersion": "10.11.6-MariaDB", "files": [)"
           R"({"database": "shop", "file": "shop.sql", "bytes": )" +
               std::to_string(bytes) + R"(, "sha256": ")" + hash.HexDigest() + R"("}]})");
}

std::vector<std::string> Folders(const TempDir& root) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(root.path())) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(DumpRetention, KeepsTheNewestWithinCountAndSize) {
  // Dumps are added up from the newest back until a bound is passed. With 350 bytes three of 100
  // fit and a fourth would make 400; the manifests' own bytes do not count. With 100, 400, 100,
  // 100 and a bound of 450 the sum goes 100, 200, 600, so the 400 goes and the older 100 behind it
  // too.
  const struct {
    const char* what;
    int keep;
    uint64_t maxBytes;
    std::vector<size_t> sizes;  // oldest first
    size_t left;                // how many of the newest stay
  } cases[] = {
      {"nine with seven kept", 7, 1u << 30, {100, 100, 100, 100, 100, 100, 100, 100, 100}, 7},
      {"fewer than kept", 7, 1u << 30, {100, 100}, 2},
      {"the size bound", 7, 350, {100, 100, 100, 100, 100}, 3},
      {"a newest dump above the size bound stays alone", 7, 50, {100, 100, 400}, 1},
      {"an old big one goes although a newer small one would fit", 7, 450, {100, 400, 100, 100}, 2},
      {"one kept", 1, 1u << 30, {100, 100, 100}, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir root;
    std::vector<std::string> names;
    for (size_t i = 0; i < c.sizes.size(); ++i) {
      // Starting at 10 keeps the seconds at two digits, so the order of names is the order of age.
      names.push_back("20261218-1200" + std::to_string(10 + i));
      PutDump(root, names.back(), c.sizes[i]);
    }
    const RetentionOutcome out = ApplyDumpRetention(root.Location(), c.keep, c.maxBytes);
    const std::vector<std::string> expected(names.end() - c.left, names.end());
    EXPECT_EQ(Folders(root), expected);
    EXPECT_EQ(out.removed, std::vector<std::string>(names.begin(), names.end() - c.left));
    EXPECT_TRUE(out.failed.empty());
  }
}

// Only complete dumps are counted and removed: an unfinished folder of
// another run, one without a manifest, one whose file is cut short, and
// anything else in the folder stay as they are.
TEST(DumpRetention, LeavesWhatIsNoCompleteDump) {
  TempDir root;
  for (const char* name : {"20261218-120001", "20261218-120002", "20261218-120003"})
    PutDump(root, name, 100);
  PutDump(root, "20261218-115900", 100);
  root.Put("20261218-115900/shop.sql", "cut");  // shorter than its manifest says
  // Complete inside; the ending of its name alone keeps it out.
  PutDump(root, "20261218-115800.partial", 100);
  root.Put("20261218-115700/shop.sql", "no manifest");
  root.Put("notes/readme.txt", "mine");
  const std::vector<std::string> before = Folders(root);

  EXPECT_EQ(ListDumps(root.Location()).size(), 3u);
  const RetentionOutcome out = ApplyDumpRetention(root.Location(), 1, 1u << 30);
  EXPECT_EQ(out.removed, (std::vector<std::string>{"20261218-120001", "20261218-120002"}));
  std::vector<std::string> after = before;
  std::erase(after, "20261218-120001");
  std::erase(after, "20261218-120002");
  EXPECT_EQ(Folders(root), after);
}

// The suffix is compared as a number: as plain text -10 would sort before -2.
TEST(DumpRetention, OrdersTwoDumpsOfOneSecondByTheirNumber) {
  TempDir root;
  for (const char* name : {"20261218-120000", "20261218-120000-2", "20261218-120000-10"})
    PutDump(root, name, 100);
  std::vector<std::string> order;
  for (const auto& d : ListDumps(root.Location())) order.push_back(d.name);
  EXPECT_EQ(order, (std::vector<std::string>{"20261218-120000", "20261218-120000-2",
                                             "20261218-120000-10"}));
}

}  // namespace
}  // namespace qx::test
