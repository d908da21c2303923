#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "platform/output_cap.h"

namespace qx {
namespace output_cap_test {

struct Kept {
  std::string bytes;
  std::vector<LeftOutGap> gaps;
  uint64_t leftOut = 0;

  // The kept bytes with "[N]" where N bytes were left out.
  std::string Shown() const {
    std::string shown = bytes;
    for (auto gap = gaps.rbegin(); gap != gaps.rend(); ++gap)
      shown.insert(gap->at, "[" + std::to_string(gap->bytes) + "]");
    return shown;
  }
};

// The stream fed as a child writes it: in pieces of `chunk` bytes.
Kept Keep(const std::string& stream, OutputCap cap, size_t chunk = 4096) {
  CappedStream capped(std::move(cap));
  for (size_t at = 0; at < stream.size(); at += chunk)
    capped.Add(stream.substr(at, std::min(chunk, stream.size() - at)));
  Kept kept;
  capped.End(kept.bytes, kept.gaps, kept.leftOut);
  return kept;
}

std::string Numbered(int from, int to, const std::string& breakText = "\n") {
  std::string s;
  for (int i = from; i < to; ++i) s += "line " + std::to_string(1000 + i) + breakText;
  return s;
}

// Every kept byte was written, and every byte written is kept or counted.
void ExpectAccountedFor(const std::string& stream, const Kept& kept) {
  uint64_t gapSum = 0;
  for (const auto& gap : kept.gaps) gapSum += gap.bytes;
  EXPECT_EQ(gapSum, kept.leftOut);
  EXPECT_EQ(kept.bytes.size() + kept.leftOut, stream.size());
}

TEST(CappedStream, WithinItsBoundsAStreamIsKeptAsItCame) {
  const std::string bytes = std::string("a\0b\xFF\r\n\r", 7) + Numbered(0, 20, "\r\n");
  for (const OutputCap& cap : {OutputCap{}, OutputCap{bytes.size(), 0}, OutputCap{0, 30, {"line"}},
                               OutputCap{1 << 20, 5000}}) {
    for (size_t chunk : {size_t{1}, size_t{3}, size_t{4096}}) {
      const Kept kept = Keep(bytes, cap, chunk);
      EXPECT_EQ(kept.bytes, bytes) << cap.bytes << "/" << cap.lines << " in " << chunk;
      EXPECT_TRUE(kept.gaps.empty());
    }
  }
}

TEST(CappedStream, CutsFallBetweenLinesWhateverTheReads) {
  // Lines of 10 bytes: a head of 50 bytes holds five of them, a tail of 50 as
  // many; the cut never leaves a piece of a line, a CR LF pair is never split.
  struct Case {
    const char* name;
    std::string breakText;
  } cases[] = {{"LF", "\n"}, {"CR LF", "\r\n"}, {"CR", "\r"}};
  for (const auto& c : cases) {
    const std::string stream = Numbered(0, 100, c.breakText);
    for (size_t chunk : {size_t{1}, size_t{7}, size_t{64}, size_t{4096}}) {
      SCOPED_TRACE(std::string(c.name) + " in reads of " + std::to_string(chunk));
      const size_t lineSize = 9 + c.breakText.size();
      const Kept kept = Keep(stream, {10 * lineSize, 0}, chunk);
      const size_t dropped = 90 * lineSize;
      EXPECT_EQ(kept.Shown(), Numbered(0, 5, c.breakText) + "[" + std::to_string(dropped) + "]" +
                                  Numbered(95, 100, c.breakText));
      ExpectAccountedFor(stream, kept);
    }
  }
  // A head bound that falls inside a line keeps the lines before it whole.
  const Kept odd = Keep(Numbered(0, 100), {125, 0});
  EXPECT_EQ(odd.Shown(),
            Numbered(0, 6) + "[" + std::to_string(1000 - 60 - 60) + "]" + Numbered(94, 100));
}

TEST(CappedStream, ALineLongerThanTheBoundIsCutBetweenCharacters) {
  std::string stream;
  for (int i = 0; i < 1000; ++i) stream += "\xE5\x9B\xBE";  // 图, three bytes
  for (size_t cap : {size_t{100}, size_t{101}, size_t{102}}) {
    const Kept kept = Keep(stream, {cap, 0}, 5);
    ASSERT_EQ(kept.gaps.size(), 1u);
    const size_t head = kept.gaps[0].at;
    const size_t tail = kept.bytes.size() - head;
    EXPECT_EQ(head % 3, 0u) << cap;
    EXPECT_EQ(tail % 3, 0u) << cap;
    EXPECT_GE(head + tail + 6, cap);
    ExpectAccountedFor(stream, kept);
  }
}

TEST(CappedStream, LinesLookedForAreKeptFromTheLeftOutMiddle) {
  const std::string stream =
      Numbered(0, 500) + "Backuping database, successfully saved to x.sql\n" + Numbered(500, 1000) +
      "db: Backuping database, successfully saved\r\n" + Numbered(1000, 1500) +
      "Backuping files, successfully saved to y\n" + Numbered(1500, 2000);
  const OutputCap cap{100, 0, {"Backuping database, successfully saved", "Backuping files, "}};
  for (size_t chunk : {size_t{1}, size_t{13}, size_t{65536}}) {
    const Kept kept = Keep(stream, cap, chunk);
    EXPECT_EQ(kept.Shown(), Numbered(0, 5) + "[4950]" +
                                "Backuping database, successfully saved to x.sql\n[5000]" +
                                "db: Backuping database, successfully saved\n[5000]" +
                                "Backuping files, successfully saved to y\n[4950]" +
                                Numbered(1995, 2000))
        << chunk;
  }

  // Each text keeps a few lines, not every one of a script that repeats it.
  std::string repeated;
  for (int i = 0; i < 100; ++i) repeated += Numbered(0, 50) + "saved\n";
  const Kept few = Keep(repeated, {100, 0, {"saved"}});
  EXPECT_EQ(few.gaps.size(), kKeptLinesPerText + 1);
  ExpectAccountedFor(repeated, few);
}

TEST(CappedStream, ALookedForTextAtTheEndOfAHugeLineKeepsThePieceBeforeIt) {
  // Progress dots for a megabyte, then the success words, split across reads.
  const std::string words = "Backuping database, successfully saved";
  const std::string stream =
      Numbered(0, 100) + std::string(1 << 20, '.') + words + " to x.sql\n" + Numbered(100, 200);
  const Kept kept = Keep(stream, {200, 0, {words}}, 4093);
  ASSERT_EQ(kept.gaps.size(), 2u);
  const std::string middle = kept.bytes.substr(kept.gaps[0].at, kept.gaps[1].at - kept.gaps[0].at);
  EXPECT_EQ(middle, "\xE2\x80\xA6" + std::string(kKeptLineBytes - words.size(), '.') + words +
                        "\xE2\x80\xA6\n");
}

TEST(CappedStream, TheLineBoundHoldsBareLineBreaksAndKeepsTheFirstLines) {
  // 1 MiB of empty lines within a 512 KiB cap would be half a million lines.
  const std::string stream = "first\nsecond\n" + std::string(1 << 20, '\n') + "last\n";
  const Kept kept = Keep(stream, {512 * 1024, 5000, {"saved"}}, 65536);
  size_t lines = 0;
  for (char c : kept.bytes) lines += c == '\n';
  EXPECT_LE(lines, 5000u);
  EXPECT_GE(lines, 4990u);
  EXPECT_EQ(kept.bytes.rfind("first\nsecond\n\n", 0), 0u);
  EXPECT_EQ(kept.bytes.substr(kept.bytes.size() - 7), "\n\nlast\n");
  ExpectAccountedFor(stream, kept);
}

// Streams of line breaks, UTF-8 characters and bytes that are neither, cut
// at random bounds and read in random pieces: what is kept is the stream's
// beginning and its end, within the bound, with every byte accounted for, and
// the cuts never split a CR LF pair or, next to a line, a character.
TEST(CappedStream, AnyStreamKeepsItsEndsWithinTheBound) {
  std::mt19937 random(20261218);
  const std::vector<std::string> pieces = {"a", "\r", "\n", "\r\n", "\xE5\x9B\xBE", "\xFF"};
  for (int round = 0; round < 2000; ++round) {
    std::string stream;
    const int count = static_cast<int>(random() % 400);
    for (int i = 0; i < count; ++i) stream += pieces[random() % pieces.size()];
    const OutputCap cap{random() % 120, random() % 3 == 0 ? random() % 20 : 0};
    const size_t chunk = 1 + random() % 50;
    SCOPED_TRACE(::testing::PrintToString(stream) + " cap " + std::to_string(cap.bytes) + "/" +
                 std::to_string(cap.lines) + " in " + std::to_string(chunk));
    const Kept kept = Keep(stream, cap, chunk);
    ExpectAccountedFor(stream, kept);
    ASSERT_LE(kept.gaps.size(), 1u);
    if (kept.gaps.empty()) {
      EXPECT_EQ(kept.bytes, stream);
      continue;
    }
    const size_t head = kept.gaps[0].at;
    const size_t tail = kept.bytes.size() - head;
    EXPECT_EQ(kept.bytes.substr(0, head), stream.substr(0, head));
    EXPECT_EQ(kept.bytes.substr(head), stream.substr(stream.size() - tail));
    if (cap.bytes != 0) {
      EXPECT_LE(kept.bytes.size(), cap.bytes);
    }
    const size_t tailStart = stream.size() - tail;
    // Not between a CR and its LF, not before a continuation byte.
    for (size_t cut : {head, tailStart}) {
      if (cut > 0 && cut < stream.size()) {
        EXPECT_FALSE(stream[cut - 1] == '\r' && stream[cut] == '\n') << cut;
        EXPECT_FALSE((static_cast<unsigned char>(stream[cut]) & 0xC0) == 0x80) << cut;
      }
    }
  }
}

}  // namespace output_cap_test
}  // namespace qx
