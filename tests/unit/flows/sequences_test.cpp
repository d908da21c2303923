/*
 * Runs the start-all and stop-all sequences on a fake platform and checks the panel lines, the
 * commands given and the waits. ServiceWorld holds the state of the simulated services, and
 * platform.handler answers the command lines; a test that needs another answer wraps the current
 * handler and passes the rest on. The fixtures build on one another: the second adds the servers'
 * own error messages, the third their answers on the ports. A derived SetUp therefore runs the
 * base one first, because it relies on the handler and the paths set there.
 */
#include "flows/sequences.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>

#include "base/inifile.h"
#include "fakes/fake_ui.h"
#include "platform/files.h"
#include "support/install_folder.h"
#include "support/service_world.h"

namespace qx::test {
namespace {

// Starts from small templates and no service installed, so a test states the services it needs
// before it calls the sequence.
class SequencesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir.LayOut(rt);
    rt.records().userConfig.EnableApacheAuth = false;
    world.Attach(platform);
    // One placeholder is enough to see which port was written: for port 81 the generated file is
    // "Listen 81" with a CRLF line end.
    PutFile(rt.records().apache.ConfigTemplate, "Listen %APACHE_PORT%\n");
    PutFile(rt.records().mysql.ConfigTemplate, "port=%MYSQL_PORT%\n");
    PutFile(rt.records().php.ConfigTemplate, "; php\n");
    dir.MakeFolders(rt);
    UseConfigIni("[product]\nmain=quorix/\n");
  }
  void UseConfigIni(const std::string& text) {
    const std::string path = dir.path() + "/config.ini";
    PutFile(path, text);
    // The file is written before the reader is made on it. The assignment destroys the former
    // reader, so no reference to it may be kept across this call.
    rt.records().configIni = std::make_unique<TIniFile>(path);
  }
  // True for any command that names the service, a query included, so a false result means the
  // service was not even asked about.
  bool Touched(const std::string& name) const {
    for (const auto& c : platform.CommandLines())
      if (c.find(name) != std::string::npos) return true;
    return false;
  }
  std::vector<std::string> Lines() const { return ui.PanelLines(); }
  bool Has(const std::string& line) const {
    const auto l = Lines();
    return std::find(l.begin(), l.end(), line) != l.end();
  }

  InstallFolder dir;
  OwnerAwarePlatform platform;
  FakeUi ui;
  // Built from platform and ui, and world from it in turn, so they stay in this order: members are
  // made from top to bottom and destroyed in reverse.
  Runtime rt{platform, ui};
  ServiceWorld world{rt};
};

TEST_F(SequencesTest, StartOfTwoStoppedServicesRegeneratesFirstThenStartsWebThenDatabase) {
  world["apacheqx"].installed = world["mysqlqx"].installed = true;
  bool configBeforeFirstCommand = false;
  // The handler so far is copied into inner before the new one replaces it; calling
  // platform.handler from inside would call itself without end. The command is already recorded
  // when the handler runs, so a size of 1 marks the first command.
  platform.handler = [&, inner = platform.handler](const ProcessRequest& req) {
    if (platform.commands.size() == 1)
      configBeforeFirstCommand = FileExists(rt.records().apache.ConfigFile);
    return inner(req);
  };
  rt.records().product.Title = "Quorix";

  EXPECT_TRUE(StartServices(rt));
  EXPECT_TRUE(configBeforeFirstCommand);
  EXPECT_EQ(Lines(), (std::vector<std::string>{
                         "", "", "正在启动......", "已应用服务器配置。",
                         "正在启动服务：apacheqx(P80)...端口:80...", "成功启动服务，端口号为：80",
                         "正在启动服务：mysqlqx(P3306)...端口:3306...",
                         "成功启动服务，端口号为：3306", "Quorix正在运行，点击“访问”按钮来使用。",
                         "你也可以直接在浏览器访问：http://127.0.0.1:80/quorix/"}));
  EXPECT_EQ(platform.sleeps, (std::vector<int>{3000, 3000}));
  // The weak database password check comes last, and only after a success.
  EXPECT_EQ(ui.inputs.size(), 1u);
}

TEST_F(SequencesTest, ASecondStartRestartsBothRunningServices) {
  world["apacheqx"] = {.installed = true, .running = true};
  world["mysqlqx"] = {.installed = true, .running = true};
  EXPECT_TRUE(StartServices(rt));
  EXPECT_TRUE(Has("正在停止服务：apacheqx...服务已停止。"));
  EXPECT_TRUE(Has("正在停止服务：mysqlqx...服务已停止。"));
  // One new start per service: a running one is stopped and started again, not left as it is.
  EXPECT_EQ(world.starts, 2);
}

TEST_F(SequencesTest, AWebServerFailingTwiceLeavesTheDatabaseAlone) {
  world["apacheqx"] = {.installed = true, .startFails = true};
  world["mysqlqx"].installed = true;
  EXPECT_FALSE(StartServices(rt));
  EXPECT_TRUE(Has("正在启动服务：apacheqx(P80)...端口:80...失败。"));
  EXPECT_TRUE(Has("再次尝试启动服务：apacheqx(P80)...端口:80...失败。"));
  EXPECT_EQ(Lines().back(), "启动失败，请稍后重试。");
  EXPECT_FALSE(Touched("mysqlqx"));
  EXPECT_TRUE(ui.inputs.empty());
}

TEST_F(SequencesTest, ADatabaseFailingTwiceLeavesTheWebServerRunning) {
  world["apacheqx"].installed = true;
  world["mysqlqx"] = {.installed = true, .startFails = true};
  EXPECT_FALSE(StartServices(rt));
  // One start of the web server and two of the database; failed attempts count too.
  EXPECT_EQ(world.starts, 3);
  EXPECT_EQ(rt.records().apache.Status, "running");
  EXPECT_TRUE(Has("再次尝试启动服务：mysqlqx(P3306)...端口:3306...失败。"));
  EXPECT_EQ(Lines().back(), "启动失败，请稍后重试。");
}

TEST_F(SequencesTest, DecliningTheWrongFolderTwiceFailsTheStart) {
  world["apacheqx"] = {.installed = true, .binaryPath = "/other/apache/bin/httpd.exe"};
  EXPECT_FALSE(StartServices(rt));
  // The service is registered with a program outside this installation, so the first attempt and
  // the retry each ask once.
  EXPECT_EQ(ui.questions.size(), 2u);
  EXPECT_EQ(Lines().back(), "启动失败，请稍后重试。");
  EXPECT_FALSE(Touched("mysqlqx"));
}

TEST_F(SequencesTest, ASecondAttemptWithAutomaticChangeMovesTheWebPortAndTheAddressFollows) {
  world["apacheqx"].installed = world["mysqlqx"].installed = true;
  rt.records().userConfig.AutoChangePort = true;
  // The first start fails, the second one (on the new port) works.
  platform.handler = [&, inner = platform.handler](const ProcessRequest& req) {
    // The first start is answered here and does not reach world, so the service stays stopped.
    // Raising starts by hand lets the second one through to inner.
    if (req.commandLine == "net start apacheqx" && world.starts == 0) {
      ++world.starts;
      return ProcessResult{};
    }
    return inner(req);
  };
  UseConfigIni("[basic]\n");
  EXPECT_TRUE(StartServices(rt));
  EXPECT_TRUE(Has("再次尝试启动服务：apacheqx(P80)...更换端口..."));
  EXPECT_TRUE(Has("成功启动服务，端口号为：81"));
  // No "product/main": the address ends in the port and a slash.
  EXPECT_TRUE(Has("你也可以直接在浏览器访问：http://127.0.0.1:81/"));
  // The configuration is written again for the new port, or the server would still be told to
  // listen on 80.
  EXPECT_EQ(ReadFileBytes(rt.records().apache.ConfigFile), "Listen 81\r\n");
}

// The servers explain a failed start: the web server's configuration test
// finds a syntax error, and every "net start" of the database adds to its log.
class FailedStartExplanation : public SequencesTest {
 protected:
  void SetUp() override {
    SequencesTest::SetUp();
    // Has to equal the command line of the sequence to the letter, quotes included: the handler
    // and Count compare whole strings.
    configTest = rt.records().os.Location + "apache/bin/httpd.exe -t -f \"" +
                 rt.records().apache.ConfigFile + "\"";
    errorLog = dir / "mysql/data/error.log";
    PutFile(rt.records().mysql.ConfigTemplate,
            "[mysqld]\nport=%MYSQL_PORT%\nlog-error=" + errorLog + "\n");
    platform.handler = [this, inner = platform.handler](const ProcessRequest& req) {
      if (req.commandLine == configTest) {
        ProcessResult r;
        r.err = "AH00526: Syntax error on line 1 of " + rt.records().apache.ConfigFile +
                ":\r\nInvalid command 'Lisen', perhaps misspelled\r\n";
        r.exitCode = 1;
        return r;
      }
      // The line is added before the start is passed on, so it is there when the attempt fails.
      // The number fills the last digit of the seconds, which suits attempts 1 to 9.
      if (req.commandLine == "net start mysqlqx") {
        ++dbStarts;
        PutFile(errorLog, GetFile(errorLog) + "2024-05-01 10:00:0" + std::to_string(dbStarts) +
                              " 0 [ERROR] attempt " + std::to_string(dbStarts) + "\r\n");
      }
      return inner(req);
    };
  }
  int Count(const std::string& commandLine) const {
    const auto lines = platform.CommandLines();
    return static_cast<int>(std::count(lines.begin(), lines.end(), commandLine));
  }
  // The panel from the first attempt's line on.
  std::vector<std::string> FromFirstAttempt() const {
    // Leaves out the lines printed before the first attempt. A retry's line begins differently, so
    // it is not taken for the first; without an attempt the result is empty.
    const auto l = Lines();
    auto it = std::find_if(l.begin(), l.end(),
                           [](const std::string& s) { return s.rfind("正在启动服务：", 0) == 0; });
    return {it, l.end()};
  }
  std::string configTest, errorLog;
  int dbStarts = 0;
};

TEST_F(FailedStartExplanation, AWebServerFailingTwiceIsExplainedOnceBelowTheOutcome) {
  world["apacheqx"] = {.installed = true, .startFails = true};
  world["mysqlqx"].installed = true;
  EXPECT_FALSE(StartServices(rt));
  EXPECT_EQ(FromFirstAttempt(),
            (std::vector<std::string>{
                "正在启动服务：apacheqx(P80)...端口:80...失败。",
                "再次尝试启动服务：apacheqx(P80)...端口:80...失败。", "启动失败，请稍后重试。",
                "启动失败的原因：",
                "AH00526: Syntax error on line 1 of " + rt.records().apache.ConfigFile + ":",
                "Invalid command 'Lisen', perhaps misspelled",
                "建议：请改正 " + rt.records().apache.ConfigFile +
                    " 第 1 行的配置错误（见上方的说明），然后再启动。"}));
  EXPECT_EQ(Count(configTest), 1);
  EXPECT_EQ(dbStarts, 0);
}

TEST_F(FailedStartExplanation, ADatabaseFailingTwiceShowsTheErrorsOfBothAttemptsOnly) {
  world["apacheqx"].installed = true;
  world["mysqlqx"] = {.installed = true, .startFails = true};
  // Already in the log before the start, so it must not appear among the reasons.
  PutFile(errorLog, "2020-01-01 00:00:00 0 [ERROR] an old failure\r\n");
  EXPECT_FALSE(StartServices(rt));
  const auto lines = FromFirstAttempt();
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(std::vector<std::string>(lines.end() - 6, lines.end()),
            (std::vector<std::string>{"正在启动服务：mysqlqx(P3306)...端口:3306...失败。",
                                      "再次尝试启动服务：mysqlqx(P3306)...端口:3306...失败。",
                                      "启动失败，请稍后重试。", "启动失败的原因：",
                                      "2024-05-01 10:00:01 0 [ERROR] attempt 1",
                                      "2024-05-01 10:00:02 0 [ERROR] attempt 2"}));
  EXPECT_EQ(Count(configTest), 0);

  // The next start-all shows its own lines, never these again.
  ui.panel.clear();
  // The log now ends with attempt 2 and dbStarts goes on counting, so this start adds 3 and 4, and
  // those alone may be shown.
  EXPECT_FALSE(StartServices(rt));
  const auto again = Lines();
  EXPECT_EQ(std::vector<std::string>(again.end() - 3, again.end()),
            (std::vector<std::string>{"启动失败的原因：", "2024-05-01 10:00:03 0 [ERROR] attempt 3",
                                      "2024-05-01 10:00:04 0 [ERROR] attempt 4"}));
}

// Whether the port was the cause is the latest attempt's to say.
TEST_F(FailedStartExplanation, OnlyAPortTakenAtTheLastAttemptStandsInForTheExplanation) {
  // Below the outcome: the holder line of a port found taken (once), then
  // the explanation (a heading, two lines and the advice).
  struct Case {
    const char* what;
    bool busyFirst, busySecond, explained;
    long linesBelowTheOutcome;
  } cases[] = {
      {"free both times", false, false, true, 4},
      {"taken both times", true, true, false, 1},
      {"freed before the retry", true, false, true, 5},
      {"taken before the retry", false, true, false, 1},
  };
  // Kept outside the loop so that each round wraps the original handler and not the wrapper of the
  // round before.
  const auto answer = platform.handler;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    world.Reset();
    world["apacheqx"] = {.installed = true, .startFails = true};
    platform.handler = [&, answer](const ProcessRequest& req) {
      if (req.commandLine == "net start apacheqx") {
        // No start has reached world yet at the first attempt, so starts is 0 there and above 0 at
        // the retry. This needs the count to be back at 0 after Reset.
        const bool busy = world.starts == 0 ? c.busyFirst : c.busySecond;
        platform.busyPorts = busy ? std::set<int>{80} : std::set<int>{};
      }
      return answer(req);
    };
    ui.panel.clear();
    platform.commands.clear();
    EXPECT_FALSE(StartServices(rt));
    const auto lines = Lines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "启动失败的原因："), c.explained ? 1 : 0)
        << ui.panel;
    EXPECT_EQ(Count(configTest), c.explained ? 1 : 0);
    // Counts from the end: with 5 lines below the outcome and 12 in all, for example, it must be
    // at index 6. A missing outcome gives the size itself and fails too.
    EXPECT_EQ(std::find(lines.begin(), lines.end(), "启动失败，请稍后重试。") - lines.begin(),
              static_cast<long>(lines.size()) - 1 - c.linesBelowTheOutcome)
        << ui.panel;
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "端口80已被其他程序占用。"),
              c.busyFirst || c.busySecond ? 1 : 0);
  }
}

// After a start-all that left both running: the wait for both servers to
// answer on their ports, below everything the sequence itself prints.
class ReadyAfterStart : public FailedStartExplanation {
 protected:
  void SetUp() override {
    FailedStartExplanation::SetUp();
    world["apacheqx"].installed = world["mysqlqx"].installed = true;
    rt.records().product.Title = "Quorix";
  }
  // The panel after the address line the sequence ends with.
  std::vector<std::string> AfterTheAddress() const {
    const auto l = Lines();
    auto it = std::find_if(l.begin(), l.end(), [](const std::string& s) {
      return s.rfind("你也可以直接在浏览器访问：", 0) == 0;
    });
    return it == l.end() ? std::vector<std::string>{} : std::vector<std::string>(it + 1, l.end());
  }
  static LoopbackReply ReadyReply(LoopbackReply::Outcome outcome, std::string bytes = {}) {
    LoopbackReply r;
    r.outcome = outcome;
    r.bytes = std::move(bytes);
    return r;
  }
};

TEST_F(ReadyAfterStart, BothAnsweringGiveOneLineWithTheTimeTheWaitTook) {
  // The web server refuses twice, then answers; the database answers at once.
  int webQuestions = 0;
  std::vector<std::string> events;
  platform.exchangeHandler = [&](int port, const std::string& request) {
    events.push_back("asked " + std::to_string(port));
    // An empty request marks the question to the database; one with text goes to the web server.
    // Because of the order in the condition the counter rises for the web server alone: questions
    // 1 and 2 are refused, 3 is answered.
    if (!request.empty() && ++webQuestions < 3)
      return ReadyReply(LoopbackReply::Outcome::kNotListening);
    // The length 5 is given because the literal contains zero bytes; without it the string would
    // end after the first character.
    return ReadyReply(LoopbackReply::Outcome::kAnswered,
                      request.empty() ? std::string("\x4a\0\0\0\x0a", 5) : "HTTP/");
  };
  StartHooks hooks;
  // The recorded events fix the order: the password offer comes before this hook, and the hook
  // before the first question to a port.
  hooks.sequenceEnded = [&](bool running) {
    events.push_back(std::string("ended ") + (running ? "running" : "failed") +
                     (ui.inputs.empty() ? "" : " after the password offer"));
  };
  hooks.answered = [&](Server s) {
    events.push_back(s == Server::kWeb ? "web answered" : "database answered");
  };
  const size_t sleepsBefore = platform.sleeps.size();

  // Round one asks both servers; the database answers and is not asked again. Rounds two and three
  // ask the web server alone, with a pause of 100 before each, which gives the 200 milliseconds of
  // the panel line.
  const StartOutcome outcome = StartServicesAndAwaitReady(rt, hooks);
  EXPECT_TRUE(outcome.running);
  EXPECT_TRUE(outcome.serving);
  EXPECT_EQ(AfterTheAddress(),
            (std::vector<std::string>{"网站服务器和数据库服务器都已应答，用时 200 毫秒。"}));
  EXPECT_EQ(events, (std::vector<std::string>{"ended running after the password offer", "asked 80",
                                              "asked 3306", "database answered", "asked 80",
                                              "asked 80", "web answered"}));
  // The sequence's own waits, then one short pause a round.
  EXPECT_EQ(std::vector<int>(platform.sleeps.begin() + sleepsBefore + 2, platform.sleeps.end()),
            (std::vector<int>{100, 100}));
}

TEST_F(ReadyAfterStart, AServerThatRunsButNeverAnswersIsNamedAndExplained) {
  struct Case {
    const char* what;
    bool webSilent, databaseSilent;
    std::vector<std::string> lines;
  } cases[] = {
      {"web server",
       true,
       false,
       {"apacheqx 正在运行，但 15 秒内没有在端口 80 上应答。", "没有应答的原因：",
        "AH00526: Syntax error on line 1 of " + rt.records().apache.ConfigFile + ":",
        "Invalid command 'Lisen', perhaps misspelled",
        "建议：请改正 " + rt.records().apache.ConfigFile +
            " 第 1 行的配置错误（见上方的说明），然后再启动。"}},
      // What the database logged while it started is news; older lines are not.
      {"database server",
       false,
       true,
       {"mysqlqx 正在运行，但 15 秒内没有在端口 3306 上应答。", "没有应答的原因：",
        "2024-05-01 10:00:01 0 [ERROR] attempt 1"}},
      {"both",
       true,
       true,
       {"apacheqx 正在运行，但 15 秒内没有在端口 80 上应答。", "没有应答的原因：",
        "AH00526: Syntax error on line 1 of " + rt.records().apache.ConfigFile + ":",
        "Invalid command 'Lisen', perhaps misspelled",
        "建议：请改正 " + rt.records().apache.ConfigFile +
            " 第 1 行的配置错误（见上方的说明），然后再启动。",
        "mysqlqx 正在运行，但 15 秒内没有在端口 3306 上应答。", "没有应答的原因：",
        "2024-05-01 10:00:01 0 [ERROR] attempt 1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    world.Reset();
    world["apacheqx"].installed = world["mysqlqx"].installed = true;
    // Starts again at 1 in each round, since the expected lines name attempt 1.
    dbStarts = 0;
    // Overwrites the log, which drops the line of the round before and leaves one old line that
    // must not be shown.
    PutFile(errorLog, "2020-01-01 00:00:00 0 [ERROR] an old failure\r\n");
    ui.panel.clear();
    platform.exchangeHandler = [&](int, const std::string& request) {
      const bool silent = request.empty() ? c.databaseSilent : c.webSilent;
      if (silent) return ReadyReply(LoopbackReply::Outcome::kSilent);
      return ReadyReply(LoopbackReply::Outcome::kAnswered,
                        request.empty() ? std::string("\x4a\0\0\0\x0a", 5) : "HTTP/");
    };
    uint64_t endOfSequence = 0;
    StartHooks hooks;
    // Taken at the end of the sequence so that its own waits do not count towards the limit of 15
    // seconds.
    hooks.sequenceEnded = [&](bool) { endOfSequence = platform.ticks; };

    const StartOutcome outcome = StartServicesAndAwaitReady(rt, hooks);
    EXPECT_TRUE(outcome.running);
    EXPECT_FALSE(outcome.serving);
    EXPECT_EQ(AfterTheAddress(), c.lines);
    // Asked for the whole limit, and not much beyond it.
    EXPECT_GE(platform.ticks - endOfSequence, 15000u);
    EXPECT_LT(platform.ticks - endOfSequence, 17000u);
  }
}

TEST_F(ReadyAfterStart, AFailedStartAsksNobody) {
  world["mysqlqx"].startFails = true;
  // Both begin with the values the test must not end with, so a hook that is not called fails it.
  bool ended = false, endedRunning = true;
  StartHooks hooks;
  hooks.sequenceEnded = [&](bool running) {
    ended = true;
    endedRunning = running;
  };
  const StartOutcome outcome = StartServicesAndAwaitReady(rt, hooks);
  EXPECT_FALSE(outcome.running);
  EXPECT_FALSE(outcome.serving);
  EXPECT_TRUE(ended);
  EXPECT_FALSE(endedRunning);
  EXPECT_TRUE(platform.exchangedPorts.empty());
  // Fourth from the end: the heading and the two logged attempts of the database stand below it.
  EXPECT_EQ(Lines()[Lines().size() - 4], "启动失败，请稍后重试。");
}

TEST_F(SequencesTest, StopAllGoesOnToTheDatabaseWhenTheWebServerIsNotInstalled) {
  world["mysqlqx"] = {.installed = true, .running = true};
  // A service that is not installed counts as stopped, so the result is true all the same.
  EXPECT_TRUE(StopServices(rt));
  EXPECT_EQ(Lines(), (std::vector<std::string>{"", "", "正在停止......",
                                               "正在停止服务：apacheqx...服务没有安装。",
                                               "正在停止服务：mysqlqx...服务已停止。"}));
}

TEST_F(SequencesTest, StopAllLeavesTheDatabaseWhenTheWebServerWillNotStop) {
  world["apacheqx"] = {.installed = true, .running = true, .stopFails = true};
  world["mysqlqx"] = {.installed = true, .running = true};
  // The sequence ends at the web server that keeps running, and gives false without a command for
  // the database.
  EXPECT_FALSE(StopServices(rt));
  EXPECT_FALSE(Touched("mysqlqx"));
}

TEST_F(SequencesTest, AMissingTemplateEndsTheStartBeforeAnyServiceIsTouched) {
  // The configurations are generated before the first command, and the database's before this one,
  // so the failure leaves the database's file written and the services as they were.
  std::filesystem::remove(rt.records().php.ConfigTemplate);
  EXPECT_THROW(StartServices(rt), FileError);
  EXPECT_TRUE(platform.commands.empty());
  EXPECT_TRUE(FileExists(rt.records().mysql.ConfigFile));  // the step before stays done
}

}  // namespace
}  // namespace qx::test
