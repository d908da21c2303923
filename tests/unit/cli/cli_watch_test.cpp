// qxctl watch on the fake platform: what it prints at the start and at each
// change, in the user's language; that a reading which tells nothing prints
// nothing; that it ends on time or on request; that it starts no process
// where the service manager answers directly; and how its option is read.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "base/runtime.h"
#include "cli/options.h"
#include "cli/terminal_ui.h"
#include "cli/watch_command.h"
#include "fakes/fake_platform.h"
#include "platform/files.h"
#include "support/temp_dir.h"

namespace qx {
namespace {

std::string WatchSourceDir() {
  std::string path = __FILE__;  // <root>/tests/unit/cli/<this file>
  for (int i = 0; i < 4; ++i) path = path.substr(0, path.find_last_of("/\\"));
  return path;
}

// An installation with the shipped language files and ports 8080 and 3307;
// the architecture is fixed, so reading the settings runs nothing.
struct WatchInstallation {
  test::TempDir dir{"qxwatch_"};
  explicit WatchInstallation(const std::string& language) {
    const std::string runner = dir / "runner";
    MakeDirs(runner + "/languages");
    for (const char* code : {"zh_cn", "zh_tw", "en"}) {
      const std::string name = std::string("/languages/") + code + ".ini";
      WriteFileAtomic(runner + name, ReadFileBytes(WatchSourceDir() + "/runner" + name));
    }
    WriteFileAtomic(runner + "/config.ini", "[basic]\r\nforce_x86 = true\r\n");
    WriteFileAtomic(runner + "/config.user.json",
                    "{\"language\": \"" + language +
                        "\", \"apache\": {\"port\": 8080}, \"mysql\": {\"port\": 3307}}");
  }
};

struct WatchRun {
  int code = -1;
  std::vector<std::string> lines;
  uint64_t watchedMs = 0;  // virtual time from the first reading to the end
};

WatchRun RunWatchOn(
    test::FakePlatform& platform, const WatchInstallation& inst, std::optional<int64_t> seconds,
    std::function<bool()> stop = [] { return false; }) {
  platform.programPath = inst.dir / "qxctl";
  std::FILE* out = std::tmpfile();
  cli::TerminalUi ui(out, stderr, false);
  Runtime rt(platform, ui);
  WatchRun r;
  // The first readings come before the clock starts; the fake's clock only
  // moves with the waits.
  const uint64_t ticks0 = platform.ticks;
  r.code = cli::WatchServices(rt, out, seconds, stop);
  r.watchedMs = platform.ticks - ticks0;
  std::fflush(out);
  std::rewind(out);
  std::string text;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, out)) > 0) text.append(buf, n);
  std::fclose(out);
  size_t at = 0;
  while (at < text.size()) {
    const size_t end = text.find('\n', at);
    r.lines.push_back(text.substr(at, end - at));
    at = end == std::string::npos ? text.size() : end + 1;
  }
  return r;
}

std::string WatchScState(const char* word) {
  return std::string("SERVICE_NAME: x\r\n        STATE              : ") + word + "\r\n";
}

TEST(CliWatch, PrintsTheStatesThenEachChangeInTheUsersLanguage) {
  struct WatchLanguageCase {
    const char* language;
    std::vector<std::string> lines;
  };
  const WatchLanguageCase cases[] = {
      {"en",
       {"12:00:00 apacheqx: running (port 8080)", "12:00:00 mysqlqx: not installed (port 3307)",
        "12:00:00 apacheqx is now: stopping", "12:00:00 apacheqx is now: stopped",
        "12:00:00 mysqlqx is now: running"}},
      {"zh_tw",
       {"12:00:00 apacheqx: 執行中 (連接埠 8080)", "12:00:00 mysqlqx: 未安裝 (連接埠 3307)",
        "12:00:00 apacheqx 的狀態已變為：正在停止", "12:00:00 apacheqx 的狀態已變為：已停止",
        "12:00:00 mysqlqx 的狀態已變為：執行中"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.language);
    WatchInstallation inst(c.language);
    test::FakePlatform platform;
    // One reading a second: the first at the start, then five more.
    for (const char* s :
         {"4  RUNNING", "4  RUNNING", "3  STOP_PENDING", "3  STOP_PENDING", "1  STOPPED"})
      platform.ScriptOut("sc query apacheqx", WatchScState(s));
    platform.ScriptOut("sc query mysqlqx", "[SC] OpenService FAILED 1060:\r\n");
    // Refused, then unreadable, then a timeout: none of them is a change.
    platform.ScriptOut("sc query mysqlqx", "[SC] OpenService FAILED 5:\r\n");
    platform.ScriptOut("sc query mysqlqx", "");
    ProcessResult hung;
    hung.timedOut = true;
    hung.out = WatchScState("1  STOPPED");
    platform.Script("sc query mysqlqx", hung);
    platform.ScriptOut("sc query mysqlqx", WatchScState("4  RUNNING"));
    const WatchRun r = RunWatchOn(platform, inst, 5);
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.lines, c.lines);
    EXPECT_EQ(r.watchedMs, 5000u);
    size_t queries = 0;
    for (const auto& line : platform.CommandLines()) {
      EXPECT_EQ(line.rfind("sc query ", 0), 0u) << line;  // it only looks
      ++queries;
    }
    EXPECT_EQ(queries, 12u);  // both services, at the start and at every second
    // It changes nothing: no lock, no settings written.
    EXPECT_FALSE(FileExists(inst.dir / "runner/.qxlock"));
  }
}

TEST(CliWatch, EndsSoonAfterAStopRequestAndAtOnceWithZeroSeconds) {
  WatchInstallation inst("en");
  {
    test::FakePlatform platform;
    platform.ScriptOut("sc query apacheqx", WatchScState("4  RUNNING"));
    platform.ScriptOut("sc query mysqlqx", WatchScState("4  RUNNING"));
    // Interrupted half-way through the third second, with no end set; the
    // fake's clock starts at 1000 ms.
    const WatchRun r =
        RunWatchOn(platform, inst, std::nullopt, [&platform] { return platform.ticks >= 3500; });
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.lines.size(), 2u);
    EXPECT_EQ(r.watchedMs, 2500u);
    for (int ms : platform.sleeps) EXPECT_LE(ms, cli::kWatchSliceMs);
  }
  {
    test::FakePlatform platform;
    const WatchRun r = RunWatchOn(platform, inst, 0);
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.lines, (std::vector<std::string>{"12:00:00 apacheqx: unknown (port 8080)",
                                                 "12:00:00 mysqlqx: unknown (port 3307)"}));
    EXPECT_EQ(r.watchedMs, 0u);
  }
}

TEST(CliWatch, WhereTheServiceManagerAnswersNoProcessStarts) {
  WatchInstallation inst("en");
  test::FakePlatform platform;
  platform.serviceManager = true;
  ServiceManagerReading running;
  running.exists = true;
  running.state = kServiceRunning;
  ServiceManagerReading stopped = running;
  stopped.state = kServiceStopped;
  platform.managerReadings["apacheqx"] = {running, running, stopped};
  platform.managerReadings["mysqlqx"] = {running};
  const WatchRun r = RunWatchOn(platform, inst, 60);
  EXPECT_EQ(r.lines, (std::vector<std::string>{"12:00:00 apacheqx: running (port 8080)",
                                               "12:00:00 mysqlqx: running (port 3307)",
                                               "12:00:00 apacheqx is now: stopped"}));
  EXPECT_TRUE(platform.CommandLines().empty());
  EXPECT_EQ(platform.managerAsks.size(), 2u * 61u);
}

TEST(CliWatch, SecondsIsAWholeNumberAndBelongsToWatch) {
  struct WatchOptionCase {
    std::vector<std::string> args;
    std::optional<int64_t> seconds;  // when accepted
    const char* error;               // "" when accepted
  };
  const WatchOptionCase cases[] = {
      {{"watch"}, std::nullopt, ""},
      {{"watch", "--seconds", "5"}, 5, ""},
      {{"--seconds=0", "--root", "/x", "watch"}, 0, ""},
      {{"watch", "--seconds", "999999999"}, 999999999, ""},
      {{"watch", "--seconds"}, std::nullopt, "--seconds needs a whole number of seconds"},
      {{"watch", "--seconds", "-1"}, std::nullopt, "--seconds needs a whole number of seconds: -1"},
      {{"watch", "--seconds=1.5"}, std::nullopt, "--seconds needs a whole number of seconds: 1.5"},
      {{"watch", "--seconds", "1000000000"},
       std::nullopt,
       "--seconds needs a whole number of seconds: 1000000000"},
      {{"status", "--seconds", "3"}, std::nullopt, "--seconds belongs to watch"},
      {{"watch", "status"}, std::nullopt, "only one command at a time: watch, status"},
  };
  for (const auto& c : cases) {
    std::string error;
    const auto options = cli::ParseOptions(c.args, error);
    SCOPED_TRACE(c.args.back());
    if (*c.error) {
      EXPECT_FALSE(options);
      EXPECT_EQ(error, c.error);
      continue;
    }
    ASSERT_TRUE(options) << error;
    EXPECT_EQ(options->command, "watch");
    EXPECT_EQ(options->seconds, c.seconds);
  }
  EXPECT_NE(std::string(cli::UsageText()).find("watch [--seconds N]"), std::string::npos);
}

}  // namespace
}  // namespace qx
