/*
 * Runs command lines through ExecuteCommand, RunShellCommand and LaunchCommand against a fake
 * platform and checks both directions: the ProcessRequest the platform received, and the
 * CommandOutput, panel text and console trace that came of its ProcessResult. Replies are scripted
 * for a command line or made by a handler, so the outcomes are fixed in advance. The runtime ties
 * the parts together: its time limit, debug level and install location shape the requests and the
 * trace, so tests set them before the run they judge.
 */
#include <gtest/gtest.h>

#include "base/command_runner.h"
#include "base/panel.h"
#include "base/trace.h"
#include "fakes/fake_platform.h"
#include "fakes/fake_ui.h"

namespace qx::test {
namespace {

class CommandRunnerTest : public ::testing::Test {
 protected:
  // The location comes back as workDir in the requests, so the tests need a known value here.
  void SetUp() override { rt.records().os.Location = "/stack/"; }
  void Answer(const std::string& out, const std::string& err, int exitCode = 0) {
    ProcessResult r;
    r.out = out;
    r.err = err;
    r.exitCode = exitCode;
    platform.Script("tool", r);
  }

  // The platform and the panel are declared before rt, because members are built in this order and
  // rt is constructed from both.
  FakePlatform platform;
  FakeUi ui;
  Runtime rt{platform, ui};
};

// A job without a time limit has its output capped (the platform keeps both
// ends, and the lines looked for); the lines say where and how much was left
// out, in the user's language (a catalogue text). A bounded tool's output is kept whole: its
// time bounds it.
TEST_F(CommandRunnerTest, AnUntimedJobsOutputIsCappedAndSaysWhatWasLeftOut) {
  ProcessResult r;
  r.out = "a\nb\nsaved\nend\n";
  // A gap is an offset into the kept text and the number of bytes dropped there. Offset 4 is just
  // after "a\nb\n" and 10 just after "saved\n", so each notice stands between two whole lines.
  r.outGaps = {{4, 100}, {10, 123456789}};
  r.outLeftOut = 100 + 123456789;
  r.err = "xxyy\n";  // cut inside a line longer than the cap
  // Offset 2 falls inside "xxyy", so that line is split into "xx", the notice for 5 bytes, and
  // "yy". It counts from the start of stderr, although these lines follow those of stdout.
  r.errGaps = {{2, 5}};
  r.errLeftOut = 5;
  r.exitCode = 1;
  platform.Script("backup", r);
  const CommandOutput out = ExecuteCommand(
      rt, "backup", {.wait = true, .timeLimit = TimeLimit::kNone, .linesToFind = {"saved"}});
  ASSERT_EQ(platform.commands.size(), 1u);
  EXPECT_EQ(platform.commands[0].outputCap.bytes, kUntimedOutputCap);
  EXPECT_EQ(platform.commands[0].outputCap.lines, kUntimedOutputLines);
  EXPECT_EQ(platform.commands[0].outputCap.keepLinesWith, std::vector<std::string>{"saved"});
  EXPECT_EQ(out.lines, (std::vector<std::string>{"a", "b", "……（省略了 100 字节）", "saved",
                                                 "……（省略了 123456789 字节）", "end", "xx",
                                                 "……（省略了 5 字节）", "yy"}));

  Answer("x\n", "");
  ExecuteCommand(rt, "tool", {.wait = true});
  EXPECT_FALSE(platform.commands.back().outputCap.Bounded());
}

TEST_F(CommandRunnerTest, OutputIsStdoutThenStderrSplitIntoLines) {
  struct Case {
    const char* name;
    // The explicit lengths in the last row keep its zero byte, at which a plain literal would end.
    std::string out, err;
    std::vector<std::string> lines;
  };
  // The streams are joined before they are split: "out1\nout2" and "err1\nerr2\n" give "out2err1"
  // as one line, because stdout lacked a final break. A CR LF pair is one break, and so is a CR or
  // LF alone.
  const Case cases[] = {
      {"nothing", "", "", {}},
      {"all breaks", "a\r\nb\nc\rd", "", {"a", "b", "c", "d"}},
      {"final break adds no line", "a\r\n", "", {"a"}},
      {"empty lines kept", "\r\n\r\nx\n", "", {"", "", "x"}},
      {"streams joined byte for byte", "out1\nout2", "err1\nerr2\n", {"out1", "out2err1", "err2"}},
      {"stderr only", "", "denied\r\n", {"denied"}},
      {"bytes unchanged",
       std::string("\xff\xfe\x00z\n", 5),
       "\xb7\xc3\xce\xf3",
       {std::string("\xff\xfe\x00z", 4), "\xb7\xc3\xce\xf3"}},
  };
  for (const auto& c : cases) {
    // Drops the reply of the previous row, so that the run returns this row's text.
    platform.scripted.clear();
    Answer(c.out, c.err);
    EXPECT_EQ(ExecuteCommand(rt, "tool", {.wait = true}).lines, c.lines) << c.name;
  }
}

TEST_F(CommandRunnerTest, TheRequestCarriesTheFlagsTheFolderAndTheInput) {
  // With no options the request must show the defaults: no wait, a hidden window and no input.
  ExecuteCommand(rt, "sc query apacheqx");
  ExecuteCommand(rt, "explorer /stack/",
                 {.wait = true, .hideWindow = false, .stdinText = std::string("secret\n")});
  ASSERT_EQ(platform.commands.size(), 2u);
  const ProcessRequest& a = platform.commands[0];
  EXPECT_EQ(a.commandLine, "sc query apacheqx") << "run unchanged";
  EXPECT_EQ(a.workDir, "/stack/");
  EXPECT_FALSE(a.wait);
  EXPECT_TRUE(a.hideWindow);
  EXPECT_FALSE(a.stdinText.has_value());
  const ProcessRequest& b = platform.commands[1];
  EXPECT_TRUE(b.wait);
  EXPECT_FALSE(b.hideWindow);
  EXPECT_EQ(b.stdinText, std::optional<std::string>("secret\n"));
}

TEST_F(CommandRunnerTest, ExitCodeIsTheChildsWhenWaitedAndStillActiveOtherwise) {
  // A platform may already know the code of a child that ended quickly; without
  // a wait the caller must not rely on it.
  platform.handler = [](const ProcessRequest&) {
    ProcessResult r;
    r.exitCode = 3;
    return r;
  };
  EXPECT_EQ(ExecuteCommand(rt, "tool", {.wait = true}).exitCode, 3);
  // The handler still returns 3 here, but without a wait the code becomes 259, the Windows value
  // for a process that is still active.
  EXPECT_EQ(ExecuteCommand(rt, "tool").exitCode, 259);
}

TEST_F(CommandRunnerTest, AProgramThatCannotStartRaisesTheStartError) {
  platform.failingPrograms.insert("missing.exe -v");
  try {
    ExecuteCommand(rt, "missing.exe -v");
    // Reached when nothing was thrown; FAIL records the failure and returns from the test.
    FAIL() << "no error raised";
  } catch (const CommandStartError& e) {
    EXPECT_STREQ(e.what(), "Failed to execute missing.exe -v : 2");
  }
  // The entry holds the real password, because masking applies to the message and not to the line
  // handed to the platform. The seven characters of hunter2 become seven asterisks.
  platform.failingPrograms.insert("tool -p hunter2");
  try {
    ExecuteCommand(rt, "tool -p hunter2", {.textsToHide = {"hunter2"}});
    FAIL() << "no error raised";
  } catch (const CommandStartError& e) {
    EXPECT_STREQ(e.what(), "Failed to execute tool -p ******* : 2") << "the box shows no secret";
  }
}

TEST_F(CommandRunnerTest, AStartErrorQuotesAtMostAFewHundredBytesOfTheCommandLine) {
  // 8 << 20 is 8,388,608 bytes; with the 24 bytes put before it the line has 8,388,632, the size
  // the message must state while it quotes just the beginning.
  const std::string account(8 << 20, 'a');
  const std::string line = "htpasswd.exe -i -c auth " + account;
  platform.failingPrograms.insert(line);
  try {
    ExecuteCommand(rt, line, {.wait = true});
    FAIL() << "no error raised";
  } catch (const CommandStartError& e) {
    const std::string text = e.what();
    EXPECT_LT(text.size(), 400u);
    // rfind with position 0 matches at the start or not at all, which makes it a test for a
    // prefix.
    EXPECT_EQ(text.rfind("Failed to execute htpasswd.exe -i -c auth aaa", 0), 0u) << text;
    EXPECT_NE(text.find("(cut, " + std::to_string(line.size()) + " bytes) : 2"), std::string::npos)
        << text;
  }
}

TEST_F(CommandRunnerTest, TheBoundAppliesUnlessTheCallerLiftsIt) {
  // Requests carry this value as timeoutMs unless the caller passes TimeLimit::kNone, which sends
  // 0. A shell command and a waited run with input are bounded like a plain one.
  rt.CommandTimeoutMs = 4500;
  ExecuteCommand(rt, "sc query apacheqx");
  RunShellCommand(rt, "check_os.bat");
  ExecuteCommand(rt, "mysql.exe", {.wait = true, .stdinText = "SELECT 1;"});
  ExecuteCommand(rt, "php.exe backup.php", {.timeLimit = TimeLimit::kNone});
  ExecuteCommand(rt, "vc_redist.x64.exe", {.hideWindow = false, .timeLimit = TimeLimit::kNone});
  // Zero as the setting also means no bound, so the query that got 4500 above now carries 0.
  rt.CommandTimeoutMs = 0;
  ExecuteCommand(rt, "sc query apacheqx");
  std::vector<int> bounds;
  for (const auto& c : platform.commands) bounds.push_back(c.timeoutMs);
  EXPECT_EQ(bounds, (std::vector<int>{4500, 4500, 4500, 0, 0, 0}));
  EXPECT_EQ(platform.commands[2].stdinText, std::optional<std::string>("SELECT 1;"));
  EXPECT_TRUE(platform.commands[3].hideWindow);
  EXPECT_FALSE(platform.commands[4].hideWindow);
}

TEST_F(CommandRunnerTest, ATimeoutNoticeWaitsForTheLineItsCallerIsWriting) {
  // The start of a service: its line begins, gets the port, then "net start"
  // hangs and the status query tells the outcome, which ends the line.
  const std::string notice = "命令在 120 秒内没有结束，已被终止：net start apacheqx";
  // The last word is appended after the timeout and still joins the line it belongs to; the notice
  // must not split it off.
  const std::string start = "正在启动服务：apacheqx(P80)...端口:80...失败。";
  platform.handler = [](const ProcessRequest& req) {
    ProcessResult res;
    // The start command alone times out. The status query after it ends normally and must neither
    // release nor lose the waiting notice.
    res.timedOut = req.commandLine == "net start apacheqx";
    return res;
  };
  struct Case {
    const char* what;
    bool nextLine;  // else the job ends there
    std::vector<std::string> lines;
  } cases[] = {
      {"the next line comes", true, {"", start, notice, "再次尝试启动服务"}},
      {"the job ends", false, {"", start, notice}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ui.panel.clear();
    PrintMessage(rt, "正在启动服务：apacheqx(P80)...");
    AppendMessage(rt, "端口:80...");
    EXPECT_TRUE(ExecuteCommand(rt, "net start apacheqx").timedOut);
    ExecuteCommand(rt, "sc query apacheqx");
    AppendMessage(rt, "失败。");
    // The open line can end in two ways: a new line starts, and the notice goes in ahead of it, or
    // the job ends the line itself.
    if (c.nextLine) {
      PrintMessage(rt, "再次尝试启动服务");
    } else {
      EndPanelLine(rt);
    }
    EXPECT_EQ(ui.PanelLines(), c.lines) << ui.panel;
    // A second end of the line must add nothing, since the notice has been shown by now.
    EndPanelLine(rt);
    EXPECT_EQ(ui.PanelLines(), c.lines) << "told once";
  }
  // With no line under way (the job has ended, or none has begun) it is told at once.
  ui.panel.clear();
  ExecuteCommand(rt, "net start apacheqx");
  // The first element is empty because a panel line begins with its break.
  EXPECT_EQ(ui.PanelLines(), (std::vector<std::string>{"", notice}));
}

TEST_F(CommandRunnerTest, ATimedOutRunIsAFailedRunWithItsOutputAndOnePanelLine) {
  // 120000 ms reads as 120 seconds on the panel and stays in milliseconds in the trace line
  // checked at the end.
  rt.CommandTimeoutMs = 120000;
  rt.DebugMode = 2;
  const std::string secret = "s3cret";
  // The secret stands ahead of the 5000 filler bytes, so it lies in the part that the shortened
  // notice still quotes and has to be masked there.
  const std::string line = "mysql.exe --password=" + secret + " " + std::string(5000, 'x');
  platform.handler = [](const ProcessRequest&) {
    ProcessResult r;
    r.out = "SERVICE_NAME: apacheqx\r\n        STATE              : 4  RUNN";
    r.timedOut = true;
    r.exitCode = 137;  // whatever the platform saw of the ended child
    return r;
  };
  // kTimedOutExitCode must win both times: over the platform's 137 with a wait, and over the 259
  // that a run without a wait gives otherwise.
  for (bool wait : {true, false}) {
    ui.panel.clear();
    CommandOutput out = ExecuteCommand(rt, line, {.wait = wait, .textsToHide = {secret}});
    EXPECT_TRUE(out.timedOut);
    EXPECT_EQ(out.exitCode, kTimedOutExitCode) << "wait " << wait;
    EXPECT_EQ(out.lines, (std::vector<std::string>{"SERVICE_NAME: apacheqx",
                                                   "        STATE              : 4  RUNN"}));
    const auto panel = ui.PanelLines();
    // The empty piece before the leading break, and one notice: the long command line must not
    // spill over into further lines.
    ASSERT_EQ(panel.size(), 2u) << ui.panel;
    EXPECT_EQ(
        panel[1].rfind("命令在 120 秒内没有结束，已被终止：mysql.exe --password=****** xxx", 0), 0u)
        << panel[1];
    EXPECT_LT(panel[1].size(), 500u);
    EXPECT_EQ(ui.panel.find(secret), std::string::npos);
  }
  EXPECT_NE(platform.console.find("   Timed out after 120000 ms"), std::string::npos);
  EXPECT_EQ(platform.console.find(secret), std::string::npos);
}

TEST_F(CommandRunnerTest, TraceDependsOnTheDebugLevel) {
  struct Case {
    int level;
    const char* out;
    std::string console;
  };
  const std::string header1 = "=== Debug Console [Mode: 1] ===\r\n";
  const std::string header2 = "=== Debug Console [Mode: 2] ===\r\n";
  // Level 1 traces the command line, and level 2 adds the exit code and the output. The output
  // length counts lines, not bytes: "a\r\nb\n" gives 2.
  const Case cases[] = {
      {0, "a\r\nb", ""},
      {1, "", header1 + "\r\n> Excute Commands: tool (wait? true)"},
      {1, "a\r\nb", header1 + "\r\n> Excute Commands: tool (wait? true)\r\n"},
      {2, "",
       header2 + "\r\n> Excute Commands: tool (wait? true)"
                 "\r\n   Exit code: 0\r\n   Output length: 0"},
      {2, "a\r\nb\n",
       header2 + "\r\n> Excute Commands: tool (wait? true)\r\n"
                 "\r\n   Exit code: 0\r\n   Output length: 2\r\n - a\r\n - b"},
  };
  for (const auto& c : cases) {
    // Each row needs a fresh runtime, because the header is written when the console is first
    // opened and would be absent from later rows.
    FakePlatform p;
    FakeUi u;
    Runtime r(p, u);
    r.DebugMode = c.level;
    p.ScriptOut("tool", c.out);
    ExecuteCommand(r, "tool", {.wait = true});
    EXPECT_EQ(p.console, c.console) << "level " << c.level << " output " << c.out;
  }
  rt.DebugMode = 2;
  ExecuteCommand(rt, "tool");
  EXPECT_NE(platform.console.find("(wait? false)\r\n   Exit code: 259"), std::string::npos);
}

TEST_F(CommandRunnerTest, TextsToHideNeverReachTheTrace) {
  rt.DebugMode = 2;
  // The reply repeats both secrets, since level 2 traces the output too and it has to be masked
  // like the command line.
  platform.ScriptOut("mysql -ppa$$ -e \"SET PASSWORD='new pw'\"", "echo pa$$ and new pw\n");
  ExecuteCommand(rt, "mysql -ppa$$ -e \"SET PASSWORD='new pw'\"",
                 {.textsToHide = {"pa$$", "new pw", ""}});
  EXPECT_EQ(platform.console.find("pa$$"), std::string::npos) << platform.console;
  EXPECT_EQ(platform.console.find("new pw"), std::string::npos) << platform.console;
  // One asterisk stands for each hidden character: four for pa$$ and six for new pw.
  EXPECT_NE(platform.console.find("mysql -p**** -e \"SET PASSWORD='******'\" (wait? false)"),
            std::string::npos)
      << platform.console;
  EXPECT_EQ(platform.commands.back().commandLine, "mysql -ppa$$ -e \"SET PASSWORD='new pw'\"")
      << "the child gets the real command line";

  // Overlapping and repeated secrets are masked as a whole.
  rt.DebugMode = 1;
  platform.console.clear();
  // With the console marked as open no header is written, so the text compared below is the whole
  // trace. In "aaaa" the secret "aa" fits at three overlapping places, and the four characters
  // become four asterisks.
  rt.consoleOpen = true;
  ExecuteCommand(rt, "x aaaa aa", {.textsToHide = {"aa"}});
  EXPECT_EQ(platform.console, "\r\n> Excute Commands: x **** ** (wait? false)");
}

TEST_F(CommandRunnerTest, ALaunchOnlyStartsTheProgramAndIsTracedAsARunWithoutWait) {
  // The folder window and the services console keep the trace they had when
  // they were run like any command without wait.
  for (int level : {1, 2}) {
    // Each way of starting gets its own platform and runtime, so that the two consoles can be
    // compared byte for byte.
    FakePlatform ran, launched;
    FakeUi u1, u2;
    Runtime a(ran, u1), b(launched, u2);
    a.DebugMode = b.DebugMode = level;
    a.records().os.Location = b.records().os.Location = "/stack/";
    ExecuteCommand(a, "explorer /stack/apache/logs/", {.hideWindow = false});
    // The last argument is the hideWindow flag: false here shows the window, true further down
    // hides it.
    LaunchCommand(b, "explorer /stack/apache/logs/", false);
    EXPECT_EQ(launched.console, ran.console) << "level " << level;
    ASSERT_EQ(launched.commands.size(), 1u);
    const ProcessRequest& req = launched.commands[0];
    EXPECT_TRUE(req.detached);
    EXPECT_EQ(req.commandLine, "explorer /stack/apache/logs/");
    EXPECT_EQ(req.workDir, "/stack/");
    EXPECT_FALSE(req.wait);
    EXPECT_FALSE(req.hideWindow);
    EXPECT_EQ(req.timeoutMs, 0) << "nothing of it is ever ended";
    EXPECT_FALSE(req.stdinText.has_value());
  }
  // The loop used platforms of its own, so the fixture's must still be untouched before the launch
  // below.
  EXPECT_TRUE(platform.commands.empty());
  LaunchCommand(rt, ShellCommandLine("start services.msc"), true);
  EXPECT_TRUE(platform.commands.back().hideWindow);

  platform.failingPrograms.insert("explorer /stack/");
  try {
    LaunchCommand(rt, "explorer /stack/", false);
    FAIL() << "no error raised";
  } catch (const CommandStartError& e) {
    EXPECT_STREQ(e.what(), "Failed to execute explorer /stack/ : 2");
  }
}

TEST_F(CommandRunnerTest, ShellCommandsGoThroughCmdHiddenWithoutWait) {
  RunShellCommand(rt, "start services.msc");
  ASSERT_EQ(platform.commands.size(), 1u);
  // The shell line is put in quotes as a whole after /c, so that cmd.exe gets it as one command.
  EXPECT_EQ(platform.commands[0].commandLine, "cmd.exe /c \"start services.msc\"");
  EXPECT_FALSE(platform.commands[0].wait);
  EXPECT_TRUE(platform.commands[0].hideWindow);
}

}  // namespace
}  // namespace qx::test
