#include "base/log_tail.h"

#include <gtest/gtest.h>
#include <malloc.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <new>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "platform/files.h"

#include "support/temp_dir.h"

// The heap this binary holds, and the most it held since the last reset:
// what a poll costs in memory, counted rather than timed.
namespace log_tail_test {
std::atomic<long long> heapNow{0};
std::atomic<long long> heapPeak{0};

void* Allocate(size_t n) {
  void* p = std::malloc(n == 0 ? 1 : n);
  if (p == nullptr) throw std::bad_alloc();
  const long long now = heapNow += static_cast<long long>(malloc_usable_size(p));
  long long peak = heapPeak.load();
  while (now > peak && !heapPeak.compare_exchange_weak(peak, now)) {
  }
  return p;
}

void Release(void* p) {
  if (p == nullptr) return;
  heapNow -= static_cast<long long>(malloc_usable_size(p));
  std::free(p);
}

long long PeakAboveNow(const std::function<void()>& run) {
  const long long before = heapNow.load();
  heapPeak = before;
  run();
  return heapPeak.load() - before;
}
}  // namespace log_tail_test

void* operator new(size_t n) {
  return log_tail_test::Allocate(n);
}
void operator delete(void* p) noexcept {
  log_tail_test::Release(p);
}
void operator delete(void* p, size_t) noexcept {
  log_tail_test::Release(p);
}

namespace qx {
namespace {

std::vector<std::string> LogTailTexts(const LogUpdate& u) {
  std::vector<std::string> out;
  for (const auto& l : u.lines) out.push_back(l.text);
  return out;
}

void LogTailAppend(const std::string& path, const std::string& bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::app);
  f << bytes;
}

TEST(LogTail, ShowsTheLinesOfTheServersCurrentRunOnly) {
  struct LogTailCase {
    const char* what;
    LogKind kind;
    std::string file;
    std::vector<std::string> shown;
  } cases[] = {
      {"web server: from its last start on",
       LogKind::kWebServer,
       "[Mon] [mpm_winnt:notice] AH00455: Apache/2.4.58 (Win64) configured -- resuming normal "
       "operations\r\nold error\r\n[Tue] [mpm_winnt:notice] AH00455: Apache/2.4.58 (Win64) "
       "configured -- resuming normal operations\r\n[Tue] [core:error] new\r\n",
       {"[Tue] [mpm_winnt:notice] AH00455: Apache/2.4.58 (Win64) configured -- resuming normal "
        "operations",
        "[Tue] [core:error] new"}},
      {"database: MariaDB's start line",
       LogKind::kDatabase,
       "2026-12-14 0 [Note] Starting MariaDB 10.11.6-MariaDB source revision as process 11\n"
       "2026-12-14 0 [ERROR] old\n"
       "2026-12-15 0 [Note] Starting MariaDB 10.11.6-MariaDB source revision as process 12\n"
       "2026-12-15 0 [Note] ready\n",
       {"2026-12-15 0 [Note] Starting MariaDB 10.11.6-MariaDB source revision as process 12",
        "2026-12-15 0 [Note] ready"}},
      {"database: MySQL's start line",
       LogKind::kDatabase,
       "x\n2026-12-15T01:02:03Z 0 [System] [MY-010116] [Server] C:\\q\\mysqld.exe (mysqld 8.0.36)"
       " starting as process 7\ny\n",
       {"2026-12-15T01:02:03Z 0 [System] [MY-010116] [Server] C:\\q\\mysqld.exe (mysqld 8.0.36) "
        "starting as process 7",
        "y"}},
      {"PHP has no start: everything",
       LogKind::kPhp,
       "[15-Dec-2026] PHP Warning: a\n[15-Dec-2026] PHP Fatal error: b\n",
       {"[15-Dec-2026] PHP Warning: a", "[15-Dec-2026] PHP Fatal error: b"}},
      {"no start line: everything", LogKind::kWebServer, "a\nb\n", {"a", "b"}},
      {"line breaks CR LF, LF and CR alike; empty lines kept",
       LogKind::kPhp,
       "a\r\nb\nc\rd\n\ne\r\n",
       {"a", "b", "c", "d", "", "e"}},
      {"a last line without its break waits", LogKind::kPhp, "a\nhalf", {"a"}},
      {"empty", LogKind::kPhp, "", {}},
  };
  test::TempDir dir("qxlogtail_");
  for (const auto& c : cases) {
    const std::string path = dir.Put("case.log", c.file);
    LogTail tail(path, c.kind, {.blockBytes = 7});  // lines and breaks across blocks
    const LogUpdate u = tail.Poll();
    EXPECT_EQ(u.state, LogState::kLines) << c.what;
    EXPECT_TRUE(u.reset) << c.what;
    EXPECT_EQ(LogTailTexts(u), c.shown) << c.what;
  }
}

TEST(LogTail, KeepsTheLastLinesAndMarksErrors) {
  test::TempDir dir("qxlogtail_");
  std::string file;
  for (int i = 0; i < 30; ++i) file += "line " + std::to_string(i) + "\n";
  file += "[Tue Dec 15] [php:error] [pid 4] PHP Parse error: x\n";
  file += "2026-12-15 0 [ERROR] InnoDB: y\n";
  file += "[Tue Dec 15] [ssl:warn] z\n";
  const std::string path = dir.Put("big.log", file);
  LogTail tail(path, LogKind::kPhp, {.maxLines = 5, .blockBytes = 16});
  const LogUpdate u = tail.Poll();
  ASSERT_EQ(u.lines.size(), 5u);
  EXPECT_EQ(u.lines[0].text, "line 28");
  std::vector<bool> errors;
  for (const auto& l : u.lines) errors.push_back(l.error);
  EXPECT_EQ(errors, (std::vector<bool>{false, false, true, true, false}));
}

// The web server's start notice, its time stamp a letter that tells one from another.
std::string WebStart(const char* when) {
  return std::string("[") + when +
         "] [mpm_winnt:notice] AH00455: configured -- resuming normal operations";
}

TEST(LogTail, FollowsGrowthAndStartsOverOnANewStartTruncationOrReplacement) {
  test::TempDir dir("qxlogtail_");
  const std::string path = dir.Put("error.log", "old\n" + WebStart("n") + "\na\npart");
  LogTail tail(path, LogKind::kWebServer, {.blockBytes = 4});
  EXPECT_EQ(LogTailTexts(tail.Poll()), (std::vector<std::string>{WebStart("n"), "a"}));

  // Nothing new: nothing to show.
  EXPECT_FALSE(tail.Poll().Changed());

  // The half line completes; a CR ends a line and the LF after it, read at
  // the next poll, adds none.
  LogTailAppend(path, "ial\nb\r");
  LogUpdate u = tail.Poll();
  EXPECT_FALSE(u.reset);
  EXPECT_EQ(LogTailTexts(u), (std::vector<std::string>{"partial", "b"}));
  LogTailAppend(path, "\nc\n");
  u = tail.Poll();
  EXPECT_FALSE(u.reset);
  EXPECT_EQ(LogTailTexts(u), (std::vector<std::string>{"c"}));

  // A restart of the server: the view starts over at its start line.
  LogTailAppend(path, "d\n" + WebStart("m") + "\ne\n");
  u = tail.Poll();
  EXPECT_TRUE(u.reset);
  EXPECT_EQ(LogTailTexts(u), (std::vector<std::string>{WebStart("m"), "e"}));

  // Truncated (shorter than what was read): read again from its end.
  test::PutFile(path, "x\n");
  u = tail.Poll();
  EXPECT_TRUE(u.reset);
  EXPECT_EQ(LogTailTexts(u), (std::vector<std::string>{"x"}));

  // Replaced by a longer file with other first bytes (a rotated log).
  test::PutFile(path, "y1\ny2\ny3\n");
  u = tail.Poll();
  EXPECT_TRUE(u.reset);
  EXPECT_EQ(LogTailTexts(u), (std::vector<std::string>{"y1", "y2", "y3"}));

  // Removed, then back.
  std::filesystem::remove(path);
  u = tail.Poll();
  EXPECT_TRUE(u.reset);
  EXPECT_EQ(u.state, LogState::kMissing);
  EXPECT_FALSE(tail.Poll().Changed());
  test::PutFile(path, "z\n");
  u = tail.Poll();
  EXPECT_TRUE(u.reset);
  EXPECT_EQ(LogTailTexts(u), (std::vector<std::string>{"z"}));
}

TEST(LogTail, TellsAMissingFromAnUnreadableLog) {
  test::TempDir dir("qxlogtail_");
  EXPECT_EQ(LogTail(dir / "none.log", LogKind::kPhp).Poll().state, LogState::kMissing);
  // A folder where the log should be cannot be read as one.
  EXPECT_EQ(LogTail(dir.MakeDir("a_folder"), LogKind::kPhp).Poll().state, LogState::kUnreadable);
  // A FIFO is no log: unreadable, and never opened (an open would wait for a writer).
  const std::string fifo = dir / "fifo.log";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(LogTail(fifo, LogKind::kPhp).Poll().state, LogState::kUnreadable);

  // A file its reader may not open. Root opens anything, so as root the
  // reader is a child that gave up root first.
  std::filesystem::permissions(dir.path(), std::filesystem::perms::owner_all |
                                               std::filesystem::perms::group_exec |
                                               std::filesystem::perms::others_exec);
  const std::string locked = dir.Put("locked.log", "secret\n");
  std::filesystem::permissions(locked, std::filesystem::perms::none);
  const auto readsAsUnreadable = [&] {
    return LogTail(locked, LogKind::kPhp).Poll().state == LogState::kUnreadable;
  };
  if (geteuid() != 0) {
    EXPECT_TRUE(readsAsUnreadable());
    return;
  }
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(2);
    if (access(dir.path().c_str(), X_OK) != 0) _exit(3);  // a temporary folder closed to others
    _exit(readsAsUnreadable() ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 3)
    GTEST_SKIP() << "the temporary folder's parents are closed to others";
  EXPECT_EQ(WEXITSTATUS(status), 0) << "2: could not give up root; 1: read as readable";
}

// A poll's whole reach of bare line breaks: the poll keeps a ring of the lines
// shown and never the million it passes (kept, they would cost some 50 MB).
// The reach is cut from the default 16 MB to one: still a million lines, at a
// sixteenth of the time (46 s under the sanitizers before).
TEST(LogTail, AHugeGainCostsTheMemoryOfTheLinesShownOnly) {
  test::TempDir dir("qxlogtail_");
  const std::string path = dir.Put("gain.log", "[x] [core:error] before\n");
  const LogTailLimits limits{.scanBytes = 1 << 20};
  LogTail tail(path, LogKind::kWebServer, limits);
  ASSERT_EQ(tail.Poll().lines.size(), 1u);
  const size_t gain = limits.scanBytes;
  LogTailAppend(path, std::string(gain - 5, '\n') + "last\n");
  LogUpdate u;
  const long long peak = log_tail_test::PeakAboveNow([&] { u = tail.Poll(); });
  EXPECT_FALSE(u.reset);
  ASSERT_EQ(u.lines.size(), LogTailLimits{}.maxLines);
  EXPECT_EQ(u.lines.back().text, "last");
  EXPECT_LE(u.bytesRead, gain + 512);  // and the log's first bytes, to tell it is the same
  EXPECT_LT(peak, 4ll * 1024 * 1024);
}

// A poll asked to stop ends before its next block with nothing shown; the
// next one reads the log afresh.
TEST(LogTail, AStoppedPollEndsAtOnceAndTheNextStartsAfresh) {
  test::TempDir dir("qxlogtail_");
  const std::string path = dir.Put("stop.log", "a\nb\n");
  std::atomic<bool> stop{false};
  LogTail tail(path, LogKind::kPhp, {.blockBytes = 1});
  tail.StopWhen(&stop);
  EXPECT_EQ(LogTailTexts(tail.Poll()), (std::vector<std::string>{"a", "b"}));
  LogTailAppend(path, "c\n");
  stop = true;
  LogUpdate u = tail.Poll();
  EXPECT_FALSE(u.Changed());
  EXPECT_EQ(u.bytesRead, 0u);
  stop = false;
  u = tail.Poll();
  EXPECT_TRUE(u.reset);
  EXPECT_EQ(LogTailTexts(u), (std::vector<std::string>{"a", "b", "c"}));
}

// A gigabyte of log, nearly all of it a hole: opening it reads its tail, and
// so does a log whose last gigabyte holds no line break at all.
TEST(LogTail, ReadsOnlyTheEndOfAHugeLog) {
  test::TempDir dir("qxlogtail_");
  const std::string path = dir / "huge.log";
  {
    std::ofstream f(path, std::ios::binary);
    f << "first line\n";
  }
  std::filesystem::resize_file(path, uint64_t{1} << 30);
  std::string tail;
  for (int i = 0; i < 3000; ++i) tail += "[core:error] line " + std::to_string(i) + "\n";
  LogTailAppend(path, tail);

  LogTail reader(path, LogKind::kWebServer);
  const LogUpdate u = reader.Poll();
  ASSERT_EQ(u.lines.size(), 2000u);
  EXPECT_EQ(u.lines.front().text, "[core:error] line 1000");
  EXPECT_EQ(u.lines.back().text, "[core:error] line 2999");
  EXPECT_LT(u.bytesRead, 200u * 1024);

  // The same file with its lines gone: a gigabyte of zero bytes. One poll
  // reads no more than its bound and shows the end of the one "line".
  std::filesystem::resize_file(path, uint64_t{1} << 30);
  LogTail binary(path, LogKind::kWebServer);
  const LogUpdate b = binary.Poll();
  EXPECT_LE(b.bytesRead, LogTailLimits{}.scanBytes + 512);
  ASSERT_EQ(b.lines.size(), 1u);
  EXPECT_LT(b.lines[0].text.size(), 4200u);
  EXPECT_NE(b.lines[0].text.find("(cut, "), std::string::npos);
}

TEST(LogTail, CutsLongLinesAndBinaryBytesForDisplay) {
  test::TempDir dir("qxlogtail_");
  const std::string longLine(10 * 1024 * 1024, 'x');
  const std::string path = dir.Put(
      "long.log", "before\n" + longLine + "\n" + std::string("a\0b\x01\x1b[0m\tc", 10) + "\n");
  LogTail tail(path, LogKind::kPhp);
  const LogUpdate u = tail.Poll();
  ASSERT_EQ(u.lines.size(), 3u);
  EXPECT_EQ(u.lines[0].text, "before");
  EXPECT_EQ(u.lines[1].text, std::string(4096, 'x') + "\xE2\x80\xA6(cut, " +
                                 std::to_string(longLine.size()) + " bytes)");
  EXPECT_EQ(u.lines[2].text, "a.b..[0m\tc");

  // Followed: a long line written after opening is cut the same way, and
  // what was held of it stays bounded while it is written.
  LogTailAppend(path, std::string(5000, 'y'));
  EXPECT_FALSE(tail.Poll().Changed());
  LogTailAppend(path, std::string(5000, 'y') + "\n");
  const LogUpdate g = tail.Poll();
  ASSERT_EQ(g.lines.size(), 1u);
  EXPECT_EQ(g.lines[0].text, std::string(4096, 'y') + "\xE2\x80\xA6(cut, 10000 bytes)");
}

// Lines that leave the program are masked before they are cut: cut first, a
// password that straddles the cut would leave its first bytes, too few to be
// recognised as a piece of it. Read backwards and followed alike.
TEST(LogTail, MasksALineBeforeCuttingIt) {
  test::TempDir dir("qxlogtail_");
  const std::string password = "Kx9#mQ2vL7pR";
  const SecretMasker masker({{password, "", "the database password"}});
  // The password and a value after a key each begin 5 bytes before the cut.
  const std::string straddling = std::string(4091, '.') + password + " tail";
  const std::string keyed = std::string(4082, '.') + "password=a b c d e f";
  const std::string path = dir.Put("masked.log", straddling + "\n" + keyed + "\n");
  LogTail tail(path, LogKind::kPhp);
  tail.MaskWith(&masker);
  const LogUpdate u = tail.Poll();
  LogTailAppend(path, straddling + "\n");
  const LogUpdate g = tail.Poll();
  ASSERT_EQ(u.lines.size(), 2u);
  ASSERT_EQ(g.lines.size(), 1u);
  const std::string cutPassword = std::string(4091, '.') + "*****\xE2\x80\xA6(cut, 4104 bytes)";
  EXPECT_EQ(u.lines[0].text, cutPassword);
  EXPECT_EQ(g.lines[0].text, cutPassword);
  EXPECT_EQ(u.lines[1].text,
            std::string(4082, '.') + "password=*****\xE2\x80\xA6(cut, 4099 bytes)");
}

// Read backwards in blocks, or forwards as it grows, a log shows the lines a
// plain forward split of its complete lines gives, whatever the bytes, the
// block size and where the writer paused.
TEST(LogTail, AgreesWithAForwardSplitOnRandomLogs) {
  std::mt19937 random(19);
  const char alphabet[] = {'a', 'b', '\r', '\n', '\0', '\xD6', '\xE4'};
  test::TempDir dir("qxlogtail_");
  for (int round = 0; round < 400; ++round) {
    std::string file;
    const size_t length = random() % 120;
    for (size_t i = 0; i < length; ++i) file += alphabet[random() % sizeof alphabet];
    const LogTailLimits limits{.maxLines = 1 + random() % 6,
                               .lineBytes = 3 + random() % 8,
                               .blockBytes = 1 + random() % 9};
    // The complete lines: up to the last break.
    const size_t lastBreak = file.find_last_of("\r\n");
    std::vector<std::string> expected;
    if (lastBreak != std::string::npos) {
      for (const auto& line : SplitLines(file.substr(0, lastBreak + 1))) {
        expected.push_back(DisplayLogLine(line, line.size(), limits.lineBytes));
      }
    }
    if (expected.size() > limits.maxLines) {
      expected.erase(expected.begin(), expected.end() - static_cast<ptrdiff_t>(limits.maxLines));
    }
    const std::string path = dir / ("r" + std::to_string(round) + ".log");
    const size_t pause = length == 0 ? 0 : random() % (length + 1);
    test::PutFile(path, file.substr(0, pause));
    LogTail tail(path, LogKind::kPhp, limits);
    std::vector<std::string> shown = LogTailTexts(tail.Poll());
    LogTailAppend(path, file.substr(pause));
    const LogUpdate more = tail.Poll();
    if (more.reset) shown.clear();
    for (auto& line : LogTailTexts(more)) shown.push_back(line);
    if (shown.size() > limits.maxLines) {
      shown.erase(shown.begin(), shown.end() - static_cast<ptrdiff_t>(limits.maxLines));
    }
    EXPECT_EQ(shown, expected) << "round " << round << ", paused at " << pause;
    EXPECT_EQ(LogTailTexts(LogTail(path, LogKind::kPhp, limits).Poll()), expected)
        << "round " << round;
  }
}

TEST(DisplayLogLine, NeverCutsACharacterInHalf) {
  // 中 in UTF-8 (3 bytes) and in GBK (D6 D0).
  const std::string utf8 = "ab\xE4\xB8\xAD\xE4\xB8\xAD";
  const std::string gbk = "a\xD6\xD0\xD6\xD0\xD6\xD0";
  struct DisplayCase {
    const char* what;
    std::string bytes;
    size_t limit;
    std::string kept;
  } cases[] = {
      {"UTF-8, limit inside the second character", utf8, 7, "ab\xE4\xB8\xAD"},
      {"UTF-8, limit after it", utf8, 8, utf8},
      {"GBK, limit inside a pair", gbk, 4, "a\xD6\xD0"},
      {"GBK, limit after a pair", gbk, 5, "a\xD6\xD0\xD6\xD0"},
  };
  for (const auto& c : cases) {
    const std::string shown = DisplayLogLine(c.bytes, c.bytes.size() + 100, c.limit);
    EXPECT_EQ(shown.substr(0, shown.find("\xE2\x80\xA6")), c.kept) << c.what;
  }
}

TEST(LogLines, RecognisesErrorsAndStartsByServer) {
  struct LogLineCase {
    const char* line;
    bool error;
    bool webStart, dbStart;
  } cases[] = {
      {"[Tue Dec 15 10:00:00.1 2026] [core:error] [pid 1] AH00124: x", true, false, false},
      {"[Tue Dec 15 2026] [error] [client 1.2.3.4] old style", true, false, false},
      {"[Tue Dec 15] [mpm_winnt:emerg] AH00: y", true, false, false},
      {"[Tue Dec 15] [ssl:warn] AH01909: z", false, false, false},
      {"2026-12-15 10:00:00 0 [ERROR] InnoDB: Corruption", true, false, false},
      {"2026-12-15 10:00:00 0 [Warning] a", false, false, false},
      {"[15-Dec-2026 10:00:00 UTC] PHP Fatal error:  Uncaught Error", true, false, false},
      {"[15-Dec-2026 10:00:00 UTC] PHP Parse error:  syntax", true, false, false},
      {"[15-Dec-2026 10:00:00 UTC] PHP Notice:  Undefined", false, false, false},
      {"[x] [mpm_prefork:notice] AH00163: Apache/2.4.57 (Debian) configured -- resuming normal "
       "operations",
       false, true, false},
      {"2026-12-15 0 [Note] Starting MariaDB 10.11.6-MariaDB source revision 3bb as process 9",
       false, false, true},
      {"2026-12-15 0 [Note] C:\\q\\mysqld.exe (mysqld 5.7.44) starting as process 9 ...", false,
       false, true},
      // An install folder's apostrophe stands in the program's path.
      {"2026-12-15 0 [Note] C:\\O'Brien's stack\\mysqld.exe (mysqld 10.4.32-MariaDB) starting as "
       "process 9 ...",
       false, false, true},
      {"2026-12-15T10:00:00Z 0 [System] [MY-010116] [Server] D:\\dev's\\bin\\mysqld.exe (mysqld "
       "8.0.36) starting as process 9",
       false, false, true},
      {"2026-12-15 0 [Note] InnoDB: Starting shutdown...", false, false, false},
      {"[Mon Dec 14 2026] [notice] Apache/2.2.34 (Win32) configured -- resuming normal operations",
       false, true, false},
      // Words a client chooses (a user name, a path, a query) never start a run.
      {"[x] [auth_basic:error] [pid 1:tid 2] [client 10.0.0.9:5] AH01618: user configured -- "
       "resuming normal operations not found: /",
       true, false, false},
      {"[x] [auth_basic:error] [pid 1] [client 10.0.0.9:5] AH01618: user x: configured -- "
       "resuming normal operations",
       true, false, false},
      {"[x] [mpm_winnt:notice] [client 10.0.0.9:5] configured -- resuming normal operations", false,
       false, false},
      {"[x] [core:notice] AH00094: Command line: configured -- resuming normal operations", false,
       false, false},
      {"[x] [core:info] [pid 1] [client 1.2.3.4] [mpm_winnt:notice] configured -- resuming "
       "normal operations",
       false, false, false},
      {"2026-12-15 0 [Warning] Access denied for user 'starting as process 1'@'localhost'", false,
       false, false},
      {"2026-12-15 0 [Warning] Aborted connection 5 to db: 'x' user: 'Starting MariaDB as "
       "process 2' host: 'h'",
       false, false, false},
      {"2026-12-15 0 [Note] Aborted connection 5 user: 'Starting MariaDB 1 as process 2'", false,
       false, false},
      {"2026-12-15 0 [ERROR] mysqld: unknown variable 'x (mysqld 1) starting as process 2'", true,
       false, false},
      {"2026-12-15 0 [Note] Aborted connection 5 to db: 'x (mysqld 1) starting as process 2'",
       false, false, false},
      {"2026-12-15 0 [Note] Aborted connection 5 user: 'C:\\mysqld.exe (mysqld 1) starting as "
       "process 2' host: 'h'",
       false, false, false},
      {"2026-12-15 0 [Note] Aborted connection 5 user: 'a' host: 'b (mysqld 1) starting as process "
       "2'",
       false, false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsErrorLogLine(c.line), c.error) << c.line;
    EXPECT_EQ(IsStartLine(LogKind::kWebServer, c.line), c.webStart) << c.line;
    EXPECT_EQ(IsStartLine(LogKind::kDatabase, c.line), c.dbStart) << c.line;
    EXPECT_FALSE(IsStartLine(LogKind::kPhp, c.line)) << c.line;
  }
}

}  // namespace
}  // namespace qx
