#include <signal.h>
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <thread>

#include "platform/commandline.h"
#include "platform_test_support.h"

namespace qx {
namespace {

using test::AwaitLine;
using test::OurZombies;
using test::ReadProc;
using test::Req;
using test::RunBounded;
using test::ScratchDir;

std::string Sh(const std::string& script) {
  return JoinCommandLine({"/bin/sh", "-c", script});
}

void WriteScript(const std::string& path, const std::string& body, mode_t mode) {
  std::ofstream(path) << body;
  ::chmod(path.c_str(), mode);
}

TEST(RunProcessNative, ReportsExitCodes) {
  struct Case {
    const char* script;
    int code;
  } cases[] = {
      {"exit 0", 0},
      {"exit 3", 3},
      {"exit 255", 255},
      {"kill -9 $$", 128 + 9},  // death by signal: 128 + the signal
      {"kill -15 $$", 128 + 15},
  };
  for (const auto& c : cases) EXPECT_EQ(RunBounded(Req(Sh(c.script))).exitCode, c.code) << c.script;
}

TEST(RunProcessNative, KeepsStdoutAndStderrApartInTheirOwnOrder) {
  auto r = RunBounded(Req(Sh("echo e1 >&2; echo o1; echo e2 >&2; printf o2")));
  EXPECT_EQ(r.out, "o1\no2");
  EXPECT_EQ(r.err, "e1\ne2\n");
  EXPECT_EQ(r.exitCode, 0);
}

TEST(RunProcessNative, ReturnsBytesUnchanged) {
  // NUL, invalid UTF-8, a lone CR and GBK-encoded text.
  auto r =
      RunBounded(Req(Sh(R"(printf 'a\000b\377\376\r\n\r\326\320\316\304'; printf '\000' >&2)")));
  EXPECT_EQ(r.out, std::string("a\0b\xFF\xFE\r\n\r\xD6\xD0\xCE\xC4", 12));
  EXPECT_EQ(r.err, std::string(1, '\0'));
}

TEST(RunProcessNative, PassesArgumentsSplitByTheWindowsRules) {
  const std::vector<std::string> args = {"", "a b", "q\"uote", "back\\", "\\\\\"", "\xE4\xB8\xAD"};
  std::vector<std::string> argv = {"/bin/sh", "-c", "printf '[%s]' \"$@\"", "sh"};
  argv.insert(argv.end(), args.begin(), args.end());
  std::string expected;
  for (const auto& a : args) expected += "[" + a + "]";
  EXPECT_EQ(RunBounded(Req(JoinCommandLine(argv))).out, expected);
}

TEST(RunProcessNative, DeliversStdinTextAndClosesIt) {
  ProcessRequest req = Req("cat");
  req.stdinText = "line one\nsecret\n";
  EXPECT_EQ(RunBounded(req).out, "line one\nsecret\n");

  // Without a text, stdin is closed at once: cat sees its end instead of waiting.
  EXPECT_EQ(RunBounded(Req("cat")).out, "");
  req.stdinText = "";
  EXPECT_EQ(RunBounded(req).out, "");
}

TEST(RunProcessNative, FeedsLargeInputWhileDrainingOutput) {
  // cat echoes as it reads: writing all input before reading would deadlock.
  std::string big(8 << 20, '\0');
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7919 % 251);
  ProcessRequest req = Req("cat");
  req.stdinText = big;
  auto r = RunBounded(req);
  EXPECT_EQ(r.out.size(), big.size());
  EXPECT_TRUE(r.out == big);
}

// A capped run keeps the beginning and the end of each stream, cut between
// lines, counts what it left out between them, and keeps a line looked for
// from the middle.
TEST(RunProcessNative, ACappedRunKeepsBothEndsOfEachStream) {
  std::string big(8 << 20, '\0');
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7919 % 251);
  const size_t middle = big.size() / 2;
  big.replace(middle, 14, "\nlook: here!\n");
  const size_t cap = 1 << 20;
  ProcessRequest req = Req(Sh("tee /dev/stderr"));
  req.stdinText = big;
  req.outputCap = {cap, 0, {"look: here"}};
  const auto r = RunBounded(req);
  for (const auto* stream : {&r.out, &r.err}) {
    const auto& gaps = stream == &r.out ? r.outGaps : r.errGaps;
    ASSERT_EQ(gaps.size(), 2u);
    const size_t head = gaps[0].at;
    const size_t tail = stream->size() - gaps[1].at;
    EXPECT_TRUE(stream->substr(0, head) == big.substr(0, head));
    EXPECT_EQ(stream->substr(head, gaps[1].at - head), "look: here!\n");
    EXPECT_TRUE(stream->substr(gaps[1].at) == big.substr(big.size() - tail));
    // The cuts fall after a line's end and before a line's start.
    EXPECT_TRUE(big[head - 1] == '\n' || big[head - 1] == '\r');
    const char before = big[big.size() - tail - 1];
    EXPECT_TRUE(before == '\n' || before == '\r');
    EXPECT_LE(head, cap / 2);
    EXPECT_LE(head + tail, cap);
    EXPECT_GT(head + tail, cap - 1024);
  }
  EXPECT_EQ(r.outLeftOut, big.size() - r.out.size());
  EXPECT_EQ(r.errLeftOut, r.outLeftOut);

  // Within the cap: untouched.
  req.stdinText = "small";
  const auto small = RunBounded(req);
  EXPECT_EQ(small.out, "small");
  EXPECT_EQ(small.outLeftOut, 0u);
  EXPECT_TRUE(small.outGaps.empty());
}

TEST(RunProcessNative, SurvivesAChildThatIgnoresItsInput) {
  // The child exits without reading: the write fails with EPIPE, not SIGPIPE.
  ProcessRequest req = Req(Sh("exec 0<&-; echo gone"));
  req.stdinText = std::string(4 << 20, 'x');
  auto r = RunBounded(req);
  EXPECT_EQ(r.out, "gone\n");
  EXPECT_EQ(r.exitCode, 0);
}

TEST(RunProcessNative, DrainsHugeStderrWhileStdoutStaysOpen) {
  auto r = RunBounded(Req(Sh("head -c 50000000 /dev/zero >&2; echo done")));
  EXPECT_EQ(r.err.size(), 50000000u);
  EXPECT_EQ(r.out, "done\n");
}

TEST(RunProcessNative, HonoursTheWorkingFolder) {
  ScratchDir dir;
  ProcessRequest req = Req("pwd");
  req.workDir = dir.path();
  EXPECT_EQ(RunBounded(req).out, dir.path() + "\n");

  req.workDir = dir / "missing";
  try {
    RunBounded(req);
    ADD_FAILURE() << "a missing working folder must not start the child";
  } catch (const ProcessStartError& e) {
    EXPECT_EQ(e.code(), ENOENT);
  }
}

TEST(RunProcessNative, WithoutWaitReturns259AndLeavesNoZombie) {
  auto r = RunBounded(Req(Sh("echo $$; exit 7"), false));
  EXPECT_EQ(r.exitCode, 259);
  const std::string proc = "/proc/" + std::string(r.out.begin(), r.out.end() - 1);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  struct stat st {};
  while (::stat(proc.c_str(), &st) == 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_NE(::stat(proc.c_str(), &st), 0) << "child was never reaped";
}

TEST(RunProcessNative, ChildThatClosesItsOutputEarly) {
  // Without wait the runner returns once both streams end, although the child
  // lives on (a wait for it would cost its 30 s); with wait it waits for the exit.
  auto r = RunBounded(Req(Sh("echo $$; exec >&- 2>&-; exec sleep 30"), false), 10);
  EXPECT_EQ(r.exitCode, 259);
  const std::string pid = r.out.substr(0, r.out.find('\n'));
  ASSERT_FALSE(pid.empty());
  EXPECT_EQ(::kill(std::stoi(pid), SIGKILL), 0) << "the child lives on";

  const auto t0 = std::chrono::steady_clock::now();
  r = RunBounded(Req(Sh("echo early; exec >&- 2>&-; sleep 0.3; exit 4"), true));
  EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(250));
  EXPECT_EQ(r.out, "early\n");
  EXPECT_EQ(r.exitCode, 4);
}

TEST(RunProcessNative, ADetachedStartLetsGoOfAProgramThatKeepsItsOutputOpen) {
  // A folder window: it keeps whatever it was given as output for as long as
  // it is open. Reading that would cost its 30 s.
  ScratchDir dir;
  ProcessRequest req = Req(Sh("pwd > started.tmp; echo $$ >> started.tmp; mv started.tmp "
                              "started; exec sleep 30"),
                           false);
  req.detached = true;
  req.workDir = dir.path();
  req.timeoutMs = 100;  // not for a launch: nothing of it is ever ended
  const ProcessResult r = RunBounded(req, 10);
  EXPECT_EQ(r.exitCode, 259);
  EXPECT_TRUE(r.out.empty() && r.err.empty() && !r.timedOut);
  EXPECT_TRUE(OurZombies().empty()) << "what started it is reaped at once";

  const std::string started = AwaitLine(dir / "started");
  ASSERT_NE(started.find('\n'), std::string::npos) << "the program never ran: " << started;
  EXPECT_EQ(started.substr(0, started.find('\n')), dir.path()) << "in the working folder";
  const int pid = std::stoi(started.substr(started.find('\n') + 1));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // past the timeout above
  const auto info = ReadProc(pid);
  ASSERT_TRUE(info.has_value()) << "the program was ended";
  EXPECT_NE(info->state, 'Z');
  EXPECT_NE(info->ppid, ::getpid()) << "not our child";
  EXPECT_NE(info->pgrp, ::getpgrp()) << "not in our process group";
  EXPECT_NE(info->session, ::getsid(0)) << "a session of its own";
  for (int fd : {0, 1, 2}) {
    std::error_code ec;
    const auto target = std::filesystem::read_symlink(
        "/proc/" + std::to_string(pid) + "/fd/" + std::to_string(fd), ec);
    EXPECT_EQ(target.string(), "/dev/null") << "fd " << fd;
  }
  ::kill(pid, SIGKILL);
}

// True once the process is gone (or only a zombie waiting for its reaper).
bool ProcessGone(const std::string& pid) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  for (;;) {
    if (test::ProcEnded(std::stoi(pid))) return true;
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

TEST(RunProcessNative, EndsTheWholeTreeAtTheBoundAndKeepsTheOutputSoFar) {
  // Each case hangs in another place: with both streams open, with the output
  // closed but the exit outstanding, and writing without end. A grandchild
  // holds the pipes too, so ending only the child would not end the run.
  struct Case {
    const char* what;
    std::string script;
    bool wait;
  } cases[] = {
      {"streams open", "sleep 600 & echo $!; wait", false},
      {"streams open, waited", "sleep 600 & echo $!; wait", true},
      {"exit outstanding", "sleep 600 >/dev/null 2>&1 & echo $!; exec >&- 2>&-; wait", true},
      {"endless output", "sleep 600 & echo $!; while :; do echo more; done", false},
  };
  for (const auto& c : cases) {
    ProcessRequest req = Req(Sh(c.script), c.wait);
    req.timeoutMs = 300;
    auto t0 = std::chrono::steady_clock::now();
    ProcessResult r = RunBounded(req);
    EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(300)) << c.what;
    EXPECT_TRUE(r.timedOut) << c.what;
    EXPECT_EQ(r.exitCode, kTimedOutExitCode) << c.what;
    const std::string pid = r.out.substr(0, r.out.find('\n'));
    ASSERT_FALSE(pid.empty()) << c.what << ": the output so far is kept";
    EXPECT_TRUE(ProcessGone(pid)) << c.what << ": grandchild " << pid << " survived";
  }
}

TEST(RunProcessNative, ARunWithinItsBoundIsUntouched) {
  ProcessRequest req = Req(Sh("echo out; echo err >&2; exit 5"));
  req.timeoutMs = 20000;
  ProcessResult r = RunBounded(req);
  EXPECT_FALSE(r.timedOut);
  EXPECT_EQ(r.out, "out\n");
  EXPECT_EQ(r.err, "err\n");
  EXPECT_EQ(r.exitCode, 5);
  req.wait = false;
  r = RunBounded(req);
  EXPECT_FALSE(r.timedOut);
  EXPECT_EQ(r.exitCode, 259);
}

TEST(RunProcessNative, FindsTheProgramOnPath) {
  ScratchDir a, b;
  WriteScript(a / "qxtool", "#!/bin/sh\necho not me\n", 0644);  // not executable: skipped
  WriteScript(b / "qxtool", "#!/bin/sh\necho from b \"$1\"\n", 0755);
  WriteScript(b / "qxsvc.exe", "#!/bin/sh\necho exe\n", 0755);
  const char* old = std::getenv("PATH");
  std::string saved = old ? old : "";
  ::setenv("PATH", (a.path() + ":" + b.path() + ":" + saved).c_str(), 1);
  auto r = RunBounded(Req("qxtool \"x y\""));
  // As on Windows, a name without an extension also finds its ".exe".
  auto exe = RunBounded(Req("qxsvc"));
  ::setenv("PATH", saved.c_str(), 1);
  EXPECT_EQ(r.out, "from b x y\n");
  EXPECT_EQ(exe.out, "exe\n");
}

TEST(RunProcessNative, RunsAnUnterminatedQuoteToTheEndOfTheLine) {
  // As Windows does: the open quote takes in the rest of the line.
  EXPECT_EQ(RunBounded(Req("/bin/echo \"unbalanced  text")).out, "unbalanced  text\n");
  EXPECT_EQ(RunBounded(Req("\"/bin/echo")).out, "\n");
  EXPECT_EQ(RunBounded(Req(Sh("printf '[%s]' \"$@\"") + " sh a \"b c")).out, "[a][b c]");
}

TEST(RunProcessNative, RefusesWhatCannotStart) {
  ScratchDir dir;
  WriteScript(dir / "plain.txt", "echo hi\n", 0644);
  WriteScript(dir / "garbage",
              "\x7f"
              "ELF not really",
              0755);
  struct Case {
    std::string line;
    int code;
  } cases[] = {
      {"qx_no_such_program_here", ENOENT},
      {dir / "absent", ENOENT},
      {dir / "plain.txt", EACCES},
      {dir.path(), EACCES},  // a folder
      {dir / "garbage", ENOEXEC},
      {"", ENOENT},
      {"   ", ENOENT},
      {"\"\" arg", ENOENT},
  };
  // A detached start tells the same, though the program starts out of our sight.
  for (bool detached : {false, true}) {
    for (const auto& c : cases) {
      ProcessRequest req = Req(c.line);
      req.detached = detached;
      try {
        RunBounded(req);
        ADD_FAILURE() << "started: " << c.line << " detached " << detached;
      } catch (const ProcessStartError& e) {
        EXPECT_EQ(e.code(), c.code) << c.line << " detached " << detached << ": " << e.what();
      }
    }
    ProcessRequest req = Req("pwd");
    req.detached = detached;
    req.workDir = dir / "missing";
    try {
      RunBounded(req);
      ADD_FAILURE() << "started in a missing folder, detached " << detached;
    } catch (const ProcessStartError& e) {
      EXPECT_EQ(e.code(), ENOENT) << "detached " << detached;
    }
  }
  EXPECT_TRUE(OurZombies().empty());
}

}  // namespace
}  // namespace qx
