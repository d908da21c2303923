/*
 * Checks what starting, stopping, installing and uninstalling the two servers' services leaves
 * behind: the panel text, the commands run and the waits between them. A simulated service manager
 * answers the commands, so a typical test sets a service's state there, calls an operation and
 * compares what the fakes recorded. The second fixture puts its own handler in front of that
 * simulation to add a failing configuration test and a growing error log. Its tests work in two
 * steps: RestartService fills a StartAttempts record, and ExplainStartFailure later turns that
 * record into a cause and advice.
 */
#include "services/service_control.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "fakes/fake_ui.h"
#include "platform/files.h"
#include "services/start_failure_cause.h"
#include "support/install_folder.h"
#include "support/service_world.h"

namespace qx::test {
namespace {

// The order of the members matters: rt is built on platform and ui, and world on rt, so each must
// be declared after what it refers to.
class ServiceControlTest : public ::testing::Test {
 protected:
  // The folder is laid out first because it fills the records of rt, from which the tests later
  // build the command lines and paths they expect.
  void SetUp() override {
    dir.LayOut(rt);
    rt.records().userConfig.EnableApacheAuth = false;
    world.Attach(platform);
  }
  // Compares whole command lines, so an extra switch or a different quote makes a command count as
  // not run. The count runs over everything recorded since the list was last cleared.
  int Count(const std::string& commandLine) const {
    const auto lines = platform.CommandLines();
    return static_cast<int>(std::count(lines.begin(), lines.end(), commandLine));
  }
  bool Ran(const std::string& commandLine) const { return Count(commandLine) > 0; }

  InstallFolder dir;
  OwnerAwarePlatform platform;
  FakeUi ui;
  Runtime rt{platform, ui};
  ServiceWorld world{rt};
};

TEST_F(ServiceControlTest, RestartStartsAStoppedServiceAfterOneWait) {
  world["apacheqx"].installed = true;
  EXPECT_TRUE(RestartService(rt, "apacheqx", false));
  // The first line is empty because an operation's text begins with a line break. The later lines
  // are therefore the messages, counted from index 1.
  EXPECT_EQ(ui.PanelLines(),
            (std::vector<std::string>{"", "正在启动服务：apacheqx(P80)...端口:80...",
                                      "成功启动服务，端口号为：80"}));
  // A stopped service needs no stop, so there is a single wait of 3000 ms. The tests below see two
  // waits when a stop or an install comes first, and three for a reinstall.
  EXPECT_EQ(platform.sleeps, std::vector<int>{3000});
  EXPECT_EQ(rt.records().apache.Status, "running");
  EXPECT_GT(ui.statusChanges, 0);
}

TEST_F(ServiceControlTest, RestartStopsARunningServiceWaitsAndStartsItAgain) {
  world["mysqlqx"].installed = world["mysqlqx"].running = true;
  EXPECT_TRUE(RestartService(rt, "mysqlqx", false));
  EXPECT_EQ(ui.PanelLines(),
            (std::vector<std::string>{"", "正在停止服务：mysqlqx...服务已停止。",
                                      "正在启动服务：mysqlqx(P3306)...端口:3306...",
                                      "成功启动服务，端口号为：3306"}));
  // One wait belongs to the stop and one to the start, together 6000 ms. Compare the single wait
  // of the test above, where nothing had to be stopped.
  EXPECT_EQ(platform.sleeps, (std::vector<int>{3000, 3000}));
  EXPECT_EQ(world.starts, 1);
}

TEST_F(ServiceControlTest, RestartInstallsAMissingServiceWithItsOwnInstallSwitch) {
  // The expected commands are built from the records, not written out, because the location of the
  // installation folder is known only after SetUp has run. The two servers take different
  // switches: the web server names its service after -n, the database also gets its option file.
  struct Case {
    std::string name, installCommand, installedText;
  } cases[] = {
      {"apacheqx", rt.records().os.Location + "apache/bin/httpd.exe -k install -n apacheqx",
       "正在安装服务：apacheqx...成功安装服务。"},
      {"mysqlqx",
       rt.records().os.Location + "mysql/bin/mysqld.exe --install mysqlqx --defaults-file=\"" +
           rt.records().mysql.ConfigFile + "\"",
       "正在安装服务：mysqlqx...成功安装服务。"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The panel and the waits are cleared for each service because the checks below read fixed
    // positions and the whole list. The commands may pile up, since the two install commands
    // differ.
    ui.panel.clear();
    platform.sleeps.clear();
    EXPECT_TRUE(RestartService(rt, c.name, false));
    EXPECT_TRUE(Ran(c.installCommand));
    EXPECT_EQ(ui.PanelLines()[1], c.installedText);
    EXPECT_EQ(platform.sleeps, (std::vector<int>{3000, 3000}));
  }
}

TEST_F(ServiceControlTest, AServiceThatWillNotStopIsNotStartedAndCountsAsRunning) {
  // Assigning a whole value resets the fields not named here to their defaults, so nothing set
  // earlier for this service carries over.
  world["apacheqx"] = {.installed = true, .running = true, .stopFails = true};
  // The result tells whether the service runs at the end, not whether it was restarted: the stop
  // failed, the old process is still up, and so the answer is true.
  EXPECT_TRUE(RestartService(rt, "apacheqx", false));
  EXPECT_FALSE(Ran("net start apacheqx"));
  EXPECT_EQ(ui.PanelLines(), (std::vector<std::string>{"", "正在停止服务：apacheqx...",
                                                       "无法停止服务，当前状态为：running..."}));
}

TEST_F(ServiceControlTest, AFailedStartEndsTheLineWithFailedAndNamesWhoHoldsABusyPort) {
  world["apacheqx"] = {.installed = true, .startFails = true};
  // The port is both busy to the probe and known by owner. The following tests take away one or
  // both of these, since they are separate sources that can disagree.
  platform.busyPorts = {80};
  platform.owners[80] = "nginx (pid 4242)";
  rt.DebugMode = 1;
  // The last argument marks a repeated attempt. It changes the opening words of the start line, as
  // a comparison with the next test shows, where false is passed.
  EXPECT_FALSE(RestartService(rt, "apacheqx", true));
  EXPECT_EQ(ui.PanelLines(),
            (std::vector<std::string>{"", "再次尝试启动服务：apacheqx(P80)...端口:80...失败。",
                                      "端口80已被占用：nginx (pid 4242)"}));
  // The trace is written because DebugMode was set above. The result is traced for a failed start
  // too, unlike the refused reinstall further down, which ends without this line.
  EXPECT_NE(platform.console.find("  RestartService Result: false"), std::string::npos);
}

TEST_F(ServiceControlTest, AFailedStartOnAFreePortAddsNoOwnerLine) {
  world["apacheqx"] = {.installed = true, .startFails = true};
  EXPECT_FALSE(RestartService(rt, "apacheqx", false));
  // The attempt's own line is the last one: with neither a busy port nor an owner there is nothing
  // to add about the port.
  EXPECT_EQ(ui.PanelLines().back(), "正在启动服务：apacheqx(P80)...端口:80...失败。");
}

TEST_F(ServiceControlTest, AHolderTheIpv4ProbeCannotSeeIsStillNamed) {
  world["apacheqx"] = {.installed = true, .startFails = true};
  // The busy list stays empty, so the probe reports the port as free. The owner must be looked up
  // all the same, or this holder would go unnamed.
  platform.owners[80] = "nginx (pid 9)";  // listening on ::1 only
  EXPECT_FALSE(RestartService(rt, "apacheqx", false));
  EXPECT_EQ(ui.PanelLines().back(), "端口80已被占用：nginx (pid 9)");
}

TEST_F(ServiceControlTest, ABusyPortWithAnUnknownOwnerIsStillNamedBusy) {
  world["mysqlqx"] = {.installed = true, .startFails = true};
  // No owner is set for the port, so the message falls back to a sentence that says another
  // program holds it without naming one.
  platform.busyPorts = {3306};
  EXPECT_FALSE(RestartService(rt, "mysqlqx", false));
  EXPECT_EQ(ui.PanelLines().back(), "端口3306已被其他程序占用。");
}

// The web server's configuration test answers with a syntax error; the rest
// is the service manager's.
class StartFailureCauseTest : public ServiceControlTest {
 protected:
  // The base SetUp must run first: configTest is put together from records that it fills. The
  // handler compares command lines exactly, so the text here has to match the command the code
  // runs, down to the quotes.
  void SetUp() override {
    ServiceControlTest::SetUp();
    configTest = rt.records().os.Location + "apache/bin/httpd.exe -t -f \"" +
                 rt.records().apache.ConfigFile + "\"";
    platform.handler = [this](const ProcessRequest& req) {
      if (req.commandLine == configTest) {
        ProcessResult r;
        r.err = "AH00526: Syntax error on line 12 of " + rt.records().apache.ConfigFile +
                ":\r\nInvalid command 'Foo', perhaps misspelled\r\n";
        r.exitCode = 1;
        return r;
      }
      // The log grows before the service manager's answer is made, so the new lines are already
      // there when the failed start is reported. Put writes the whole file, which is why the old
      // content is read back and placed in front.
      if (req.commandLine == "net start mysqlqx" && !dbStartWrites.empty()) {
        dir.Put("mysql/data/error.log", dir.Get("mysql/data/error.log") + dbStartWrites);
      }
      // What the handler does not treat itself goes to the simulated services. A command they have
      // no answer for gets an empty result, so it does not fail the test.
      auto r = world.Answer(req);
      return r ? *r : ProcessResult{};
    };
  }
  // A product whose configuration file holds `myPhp`, and a database server
  // whose start fails, writing dbStartWrites to its error log.
  void ProductAndFailingDatabase(const std::string& myPhp) {
    // The product's record has to point at this file, because the database password to be masked
    // is read from it. The log starts out empty, so all errors found later come from
    // dbStartWrites.
    dir.Put("quorix/config/my.php", myPhp);
    rt.records().product.MyConfigFile = dir / "quorix/config/my.php";
    world["mysqlqx"] = {.installed = true, .startFails = true};
    dir.Put("mysql/data/error.log", "");
    WriteLines(rt.records().mysql.ConfigFile,
               {"[mysqld]", "log-error=" + dir / "mysql/data/error.log"});
  }
  std::string configTest;
  std::string dbStartWrites;  // what a "net start" of the database adds to its log
};

// A failed start leaves its explanation to the caller, which shows it once it
// has given up: the start's own lines stay as they are.
TEST_F(StartFailureCauseTest, AWebServerThatWillNotStartOnAFreePortIsExplainedByItsCaller) {
  world["apacheqx"] = {.installed = true, .startFails = true};
  // One record is passed to both attempts and gathers what they leave, so the explanation is given
  // once for the pair and not after each failure.
  StartAttempts failed;
  EXPECT_FALSE(RestartService(rt, "apacheqx", false, &failed));
  EXPECT_FALSE(RestartService(rt, "apacheqx", true, &failed));
  // The configuration test has not run yet after two failures. It costs a process, and a caller
  // that succeeds on a later attempt would not need it.
  EXPECT_EQ(Count(configTest), 0);
  EXPECT_EQ(ui.PanelLines(),
            (std::vector<std::string>{"", "正在启动服务：apacheqx(P80)...端口:80...失败。",
                                      "再次尝试启动服务：apacheqx(P80)...端口:80...失败。"}));
  // Running the test prints the server's two lines, without their line ends, and then the advice.
  // The file and the number 12 in the advice are taken from the server's own message.
  ExplainStartFailure(rt, "apacheqx", failed);
  EXPECT_EQ(Count(configTest), 1);
  EXPECT_EQ(ui.PanelLines(),
            (std::vector<std::string>{
                "", "正在启动服务：apacheqx(P80)...端口:80...失败。",
                "再次尝试启动服务：apacheqx(P80)...端口:80...失败。", "启动失败的原因：",
                "AH00526: Syntax error on line 12 of " + rt.records().apache.ConfigFile + ":",
                "Invalid command 'Foo', perhaps misspelled",
                "建议：请改正 " + rt.records().apache.ConfigFile +
                    " 第 12 行的配置错误（见上方的说明），然后再启动。"}));

  // Without a record to fill, nothing is examined.
  EXPECT_FALSE(RestartService(rt, "apacheqx", false));
  // The count is still 1 from the explanation above, so this third failure did not start another
  // configuration test.
  EXPECT_EQ(Count(configTest), 1);
  EXPECT_EQ(ui.PanelLines().back(), "正在启动服务：apacheqx(P80)...端口:80...失败。");
}

TEST_F(StartFailureCauseTest, ADatabaseThatWillNotStartShowsOnlyTheErrorsOfTheseAttempts) {
  world["mysqlqx"] = {.installed = true, .startFails = true};
  // This error was in the log before the first attempt. It must not appear in the explanation, or
  // the user would be sent after a fault that is long past.
  dir.Put("mysql/data/error.log", "2020-01-01 00:00:00 0 [ERROR] an old failure\r\n");
  // The log is given by a relative, quoted name and has to be resolved against the quoted datadir.
  // Other tests here use an absolute path without quotes.
  WriteLines(rt.records().mysql.ConfigFile,
             {"[mysqld]", "datadir = \"" + dir / "mysql/data" + "\"", "log-error = \"error.log\""});
  dbStartWrites =
      "2024-05-01 10:00:00 0 [Note] Starting MariaDB\r\n"
      "2024-05-01 10:00:00 0 [ERROR] mysqld: unknown variable 'qx_broken=1'\r\n";
  StartAttempts failed;
  EXPECT_FALSE(RestartService(rt, "mysqlqx", false, &failed));
  // The second attempt adds a different error, so the expected panel shows that the lines of both
  // attempts are kept, in order. The [Note] line of the first attempt is left out.
  dbStartWrites = "2024-05-01 10:00:05 0 [ERROR] Aborting\r\n";
  EXPECT_FALSE(RestartService(rt, "mysqlqx", true, &failed));
  ExplainStartFailure(rt, "mysqlqx", failed);
  EXPECT_EQ(ui.PanelLines(),
            (std::vector<std::string>{
                "", "正在启动服务：mysqlqx(P3306)...端口:3306...失败。",
                "再次尝试启动服务：mysqlqx(P3306)...端口:3306...失败。", "启动失败的原因：",
                "2024-05-01 10:00:00 0 [ERROR] mysqld: unknown variable 'qx_broken=1'",
                "2024-05-01 10:00:05 0 [ERROR] Aborting",
                "建议：数据库服务器不认识 my.ini 中的选项 qx_broken=1，或它的值无效。请在 my.ini "
                "的模板中改正或删除它，然后再启动。"}));
  // The configuration test belongs to the web server and is no use for a database failure.
  EXPECT_FALSE(Ran(configTest));

  // A log that gained no error, or an option file that is gone: the outcome alone.
  ui.panel.clear();
  // The log does grow here, but by a note that names no known cause. Growth alone must not bring
  // up the heading.
  dbStartWrites = "2024-05-01 10:00:09 0 [Note] nothing wrong here\r\n";
  StartAttempts quiet;
  EXPECT_FALSE(RestartService(rt, "mysqlqx", false, &quiet));
  ExplainStartFailure(rt, "mysqlqx", quiet);
  // Without the option file there is no log-error entry to lead to the log, so nothing can be
  // quoted. The explanation then stays silent instead of failing.
  RemoveFile(rt.records().mysql.ConfigFile);
  StartAttempts noOptions;
  EXPECT_FALSE(RestartService(rt, "mysqlqx", false, &noOptions));
  ExplainStartFailure(rt, "mysqlqx", noOptions);
  // The panel was cleared before both of these failures, so the loop covers the quiet log and the
  // missing option file together.
  for (const auto& line : ui.PanelLines())
    EXPECT_EQ(line.find("启动失败的原因"), std::string::npos);
}

// The advice reads more than the lines shown: a note of the log, or the exit
// code of a configuration test that printed nothing.
TEST_F(StartFailureCauseTest, AdviceFollowsTheExplanationWhenTheServerNamedAKnownCause) {
  dir.Put("mysql/data/error.log", "");
  WriteLines(rt.records().mysql.ConfigFile,
             {"[mysqld]", "log-error=" + dir / "mysql/data/error.log"});
  // The database cases vary what the log gains, the web server cases the exit code of the
  // configuration test. Fields that do not concern a case's service are empty or 0.
  struct Case {
    const char* what;
    std::string service;
    std::string logWrites;              // what "net start" of the database adds to its log
    // The code is kept as a signed int, so 0xC0000135, which is above the largest int, is stored
    // as -1073741515. The cast in the table makes it comparable with ProcessResult::exitCode.
    int configTestExit;                 // with no output
    std::vector<std::string> expected;  // the lines after the attempts
  } cases[] = {
      {"a lock named by a note",
       "mysqlqx",
       "2024-05-01 10:00:00 0 [ERROR] InnoDB: Plugin initialization aborted with error Generic "
       "error\r\n"
       "2024-05-01 10:00:00 0 [Note] InnoDB: Check that you do not already have another mysqld "
       "process using the same InnoDB data or log files.\r\n",
       0,
       {"启动失败的原因：",
        "2024-05-01 10:00:00 0 [ERROR] InnoDB: Plugin initialization aborted with error Generic "
        "error",
        "建议：另一个数据库服务器进程正在使用这些数据文件。请先结束它（在任务管理器中结束其他 "
        "mysqld.exe，或停止运行它的服务），然后再启动。"}},
      {"errors of no known cause",
       "mysqlqx",
       "2024-05-01 10:00:00 0 [ERROR] Unknown/unsupported storage engine: NOPE\r\n",
       0,
       {"启动失败的原因：",
        "2024-05-01 10:00:00 0 [ERROR] Unknown/unsupported storage engine: NOPE"}},
      {"a known cause in a note, but no error",
       "mysqlqx",
       "2024-05-01 10:00:00 0 [Note] InnoDB: Check that you do not already have another mysqld "
       "process using the same InnoDB data or log files.\r\n",
       0,
       {"启动失败的原因：",
        "建议：另一个数据库服务器进程正在使用这些数据文件。请先结束它（在任务管理器中结束其他 "
        "mysqld.exe，或停止运行它的服务），然后再启动。"}},
      {"a configuration test the loader ended for a missing DLL",
       "apacheqx",
       "",
       static_cast<int>(0xC0000135u),
       {"启动失败的原因：",
        "建议：缺少 Web 服务器或其模块所需的运行库。请安装 Visual C++ 运行库（runner 文件夹中的 "
        "vc_redist.x64.exe 或 vc_redist.x86.exe），然后再启动。"}},
      {"a configuration test that passed", "apacheqx", "", 0, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    world[c.service] = {.installed = true, .startFails = true};
    dir.Put("mysql/data/error.log", "");
    dbStartWrites = c.logWrites;
    const int exitCode = c.configTestExit;
    // Replaces the handler of SetUp, whose configuration test answers with a syntax error whatever
    // the case. The exit code is captured by value, so the handler does not depend on the loop's
    // variables.
    platform.handler = [this, exitCode](const ProcessRequest& req) {
      if (req.commandLine == configTest) {
        ProcessResult r;
        // A nonzero exit prints nothing at all, which leaves the exit code as the only hint the
        // advice can go by.
        r.out = exitCode == 0 ? "Syntax OK\r\n" : "";
        r.exitCode = exitCode;
        return r;
      }
      if (req.commandLine == "net start mysqlqx" && !dbStartWrites.empty())
        dir.Put("mysql/data/error.log", dir.Get("mysql/data/error.log") + dbStartWrites);
      auto r = world.Answer(req);
      return r ? *r : ProcessResult{};
    };
    StartAttempts failed;
    EXPECT_FALSE(RestartService(rt, c.service, false, &failed));
    // Cleared between the attempt and the explanation, so that the comparison covers the
    // explanation alone.
    ui.panel.clear();
    ExplainStartFailure(rt, c.service, failed);
    // The empty first line fits both outcomes: an explanation begins with a line break, and a
    // panel without text also splits into one empty line. The passed configuration test, with no
    // expected lines, relies on the latter.
    std::vector<std::string> expected = {""};
    expected.insert(expected.end(), c.expected.begin(), c.expected.end());
    EXPECT_EQ(ui.PanelLines(), expected);
  }
}

// The explanation and its advice reach the panel, qxctl's terminal and the
// support report: masked as the report masks, before the lines are cut.
TEST_F(StartFailureCauseTest, TheExplanationAndItsAdviceShowNoPassword) {
  const std::string dbPassword = "Tr0ub4dor&3xyzQ!";
  // This password is known from the product's configuration, so it can be masked wherever it turns
  // up. The one in the first log line is not known and can only be recognised by the option name
  // before it.
  ProductAndFailingDatabase("<?php\r\n$config->db->password    = '" + dbPassword + "';\r\n");
  // The known password near the end of a line longer than a cause line may be.
  dbStartWrites =
      "2024-05-01 10:00:00 0 [ERROR] mysqld: unknown variable "
      "'password=correct horse battery staple'\r\n"
      "2024-05-01 10:00:00 0 [ERROR] " +
      std::string(180, '.') + " " + dbPassword + "\r\n";
  StartAttempts failed;
  EXPECT_FALSE(RestartService(rt, "mysqlqx", false, &failed));
  ExplainStartFailure(rt, "mysqlqx", failed);
  const std::vector<std::string> panel = ui.PanelLines();
  // Stops the test here if lines are missing, because panel[3] would otherwise read past the end.
  // Index 3 is the first quoted error, after the empty line, the attempt and the heading.
  ASSERT_GE(panel.size(), 4u);
  EXPECT_EQ(panel[3], "2024-05-01 10:00:00 0 [ERROR] mysqld: unknown variable 'password=********'");
  // The advice takes the option from the log line, so it would repeat the value if only the quoted
  // lines were masked.
  EXPECT_EQ(panel.back(),
            "建议：数据库服务器不认识 my.ini 中的选项 password=********，或它的值无效。请在 "
            "my.ini 的模板中改正或删除它，然后再启动。");
  for (const auto& line : panel) {
    // Fragments are searched for, not whole passwords. In the long line the password starts after
    // 30 + 180 + 1 = 211 characters, so cutting the line first could leave a piece that no longer
    // matches the full password and escapes the mask.
    for (const char* piece : {"horse", "battery", "Tr0ub4d", "dor&3xyz"}) {
      EXPECT_EQ(line.find(piece), std::string::npos) << line;
    }
  }
}

// A password that cannot be read cannot be masked: the server's lines are
// not shown then, as the support report quotes none, nor the advice that
// quotes them.
TEST_F(StartFailureCauseTest, WhileAPasswordIsUnknownNoLineOfTheServersIsShown) {
  // The password is an expression and not a quoted text, so its value cannot be learned from the
  // file.
  ProductAndFailingDatabase("<?php\r\n$config->db->password = $secrets['db'];\r\n");
  dbStartWrites =
      "2024-05-01 10:00:00 0 [ERROR] mysqld: unknown variable 'pw=Zr8kW2pLq9xT'\r\n"
      "2024-05-01 10:00:00 0 [ERROR] Aborting\r\n";
  StartAttempts failed;
  EXPECT_FALSE(RestartService(rt, "mysqlqx", false, &failed));
  ui.panel.clear();
  ExplainStartFailure(rt, "mysqlqx", failed);
  const std::vector<std::string> panel = ui.PanelLines();
  // Three lines are all that may be there: the empty one, the heading and the notice. The advice
  // for an unknown variable, which this log would otherwise bring, must be missing as well.
  ASSERT_EQ(panel.size(), 3u) << ::testing::PrintToString(panel);
  EXPECT_EQ(panel[1], "启动失败的原因：");
  // The notice names the file and the reason, so the user can see why the server's words are held
  // back.
  EXPECT_EQ(panel[2], "服务器的原话及据此的建议未显示：已知的密码未能全部读取（" +
                          rt.records().product.MyConfigFile +
                          " (its database password line cannot be read)），无法遮盖。");
  for (const auto& line : panel) EXPECT_EQ(line.find("Zr8kW2pLq9xT"), std::string::npos) << line;
}

// A port held by someone else explains the failure by itself, so neither the log nor the
// configuration test is consulted. The 9 subtracted below is the length in bytes of the closing
// word: three characters of three UTF-8 bytes each.
TEST_F(StartFailureCauseTest, ATakenPortIsTheWholeExplanation) {
  struct Case {
    const char* what;
    std::string service;
    bool autoChange;
    // A 0 stands for none. As a busy port it matches neither server's port, and as an owner it is
    // skipped below.
    int busyPort, ownerPort;
  } cases[] = {
      {"the probe finds it busy", "apacheqx", false, 80, 0},
      {"a holder on ::1 only", "apacheqx", false, 0, 80},
      // The search stops at the configured, busy port and starts on it.
      {"the configured port found busy and kept", "mysqlqx", true, 3307, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    world[c.service] = {.installed = true, .startFails = true};
    rt.records().mysql.Port = 3307;
    rt.records().userConfig.AutoChangePort = c.autoChange;
    platform.busyPorts = {c.busyPort};
    platform.owners.clear();
    if (c.ownerPort) platform.owners[c.ownerPort] = "nginx (pid 9)";
    // The log gains an error in the database case, so the missing heading at the end shows that
    // the taken port suppressed it, not that there was nothing to quote.
    dbStartWrites = "2024-05-01 10:00:00 0 [ERROR] Can't start server: Bind on TCP/IP port\r\n";
    dir.Put("mysql/data/error.log", "");
    WriteLines(rt.records().mysql.ConfigFile,
               {"[mysqld]", "log-error=" + dir / "mysql/data/error.log"});
    ui.panel.clear();
    // Commands are cleared for each case so that the check for the configuration test speaks of
    // this case alone.
    platform.commands.clear();
    StartAttempts failed;
    EXPECT_FALSE(RestartService(rt, c.service, false, &failed));
    EXPECT_TRUE(failed.started);
    EXPECT_TRUE(failed.portTaken);
    // The attempt's own line ends the panel until the caller tells the holder.
    EXPECT_EQ(ui.PanelLines().back().find("失败。"), ui.PanelLines().back().size() - 9);
    // Both explanations are asked for, as a caller would do. The first adds the line on the port,
    // and the second must add nothing after it, which is why the last line has to begin with the
    // word for port.
    ExplainHeldPorts(rt, c.service, failed, false);
    ExplainStartFailure(rt, c.service, failed);
    EXPECT_FALSE(Ran(configTest));
    const auto lines = ui.PanelLines();
    EXPECT_EQ(lines.back().rfind("端口", 0), 0u) << ui.panel;
    for (const auto& line : lines) EXPECT_EQ(line.find("启动失败的原因"), std::string::npos);
  }
}

TEST_F(ServiceControlTest, WrongFolderAnsweredNoLeavesTheServiceAndReportsNothingMore) {
  world["apacheqx"] = {.installed = true, .binaryPath = "/elsewhere/apache/bin/httpd.exe"};
  rt.DebugMode = 1;
  // The fake user's reply to the one question the restart asks. With no the service stays
  // registered as it is, neither deleted nor started.
  ui.answers = {false};
  EXPECT_FALSE(RestartService(rt, "apacheqx", false));
  EXPECT_EQ(ui.questions, std::vector<std::string>{"服务安装路径不正确。是否重新安装？"});
  EXPECT_EQ(ui.PanelLines(), (std::vector<std::string>{"", "服务安装路径不正确。"}));
  EXPECT_FALSE(Ran("sc delete apacheqx"));
  EXPECT_FALSE(Ran("net start apacheqx"));
  // The refusal leaves before the result is traced, although DebugMode is on.
  EXPECT_EQ(platform.console.find("RestartService Result"), std::string::npos);
}

TEST_F(ServiceControlTest, WrongFolderAnsweredYesReinstallsFromThisFolderAndStarts) {
  world["apacheqx"] = {.installed = true, .binaryPath = "/elsewhere/apache/bin/httpd.exe"};
  ui.answers = {true};
  EXPECT_TRUE(RestartService(rt, "apacheqx", false));
  EXPECT_TRUE(Ran("sc delete apacheqx"));
  EXPECT_TRUE(Ran(rt.records().os.Location + "apache/bin/httpd.exe -k install -n apacheqx"));
  // The reinstall goes through removal, installation and start, with three waits of 3000 ms, one
  // more than a first installation needs.
  EXPECT_EQ(platform.sleeps, (std::vector<int>{3000, 3000, 3000}));
  EXPECT_EQ(ui.PanelLines().back(), "成功启动服务，端口号为：80");
}

TEST_F(ServiceControlTest, AnUnreadableStatusEndsRestartWithoutAMessageOfItsOwn) {
  world["apacheqx"].unreadable = true;
  EXPECT_FALSE(RestartService(rt, "apacheqx", false));
  EXPECT_FALSE(Ran("net start apacheqx"));
  // InstallService is not tried either: "unknown" counts as existing.
  EXPECT_EQ(ui.panel, "");
}

// The result alone does not tell the outcomes apart, so the panel is compared as raw text, line
// breaks included. For a missing VC runtime only the web server gets a message; the database's
// line ends without an outcome.
TEST_F(ServiceControlTest, InstallOutcomes) {
  struct Case {
    std::string what, name, output;
    bool existsBefore, existsAfter, result;
    std::string panel;
  } cases[] = {
      {"already installed", "apacheqx", "", true, true, false,
       "\r\n正在安装服务：apacheqx...服务已存在。如果需要重新安装，请先卸载。"},
      {"web server without VC runtime", "apacheqx", "see sxstrace.exe for more detail", false,
       false, false,
       "\r\n正在安装服务：apacheqx...检测当前系统缺少VC运行环境，请先安装VC运行环境。"},
      {"database without VC runtime", "mysqlqx", "installed? use sxstrace.exe", false, false, false,
       "\r\n正在安装服务：mysqlqx..."},
      {"silent tool but the service exists", "mysqlqx", "\r\n", false, true, true,
       "\r\n正在安装服务：mysqlqx...成功安装服务。"},
      {"nothing printed, nothing installed", "apacheqx", "", false, false, false,
       "\r\n正在安装服务：apacheqx...安装失败。"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ServiceWorld w(rt);
    w[c.name].installed = c.existsBefore;
    // The handler refers to this round's variables, so it is valid for this round only and is
    // replaced before the next call.
    platform.handler = [&](const ProcessRequest& req) {
      ProcessResult r;
      if (req.commandLine.rfind("sc query", 0) == 0) {
        // Tells the query before the install tool from the one after it by the number of commands
        // on record: query, tool, query makes three, so only the last one finds the service. It
        // needs a list that starts empty in each round, hence the clear at the end of the loop.
        const bool exists = c.existsBefore || (c.existsAfter && platform.commands.size() > 2);
        r.out = exists ? "STATE : 1 STOPPED" : "OpenService FAILED 1060:";
      } else {
        r.out = c.output;
      }
      return r;
    };
    ui.panel.clear();
    EXPECT_EQ(InstallService(rt, c.name), c.result);
    EXPECT_EQ(ui.panel, c.panel);
    platform.commands.clear();
  }
}

TEST_F(ServiceControlTest, StopOutcomes) {
  struct Case {
    std::string what;
    SimService service;
    bool result;
    std::string panel;
  } cases[] = {
      {"not installed", {}, true, "\r\n正在停止服务：apacheqx...服务没有安装。"},
      {"already stopped", {.installed = true}, true, "\r\n正在停止服务：apacheqx...服务已停止。"},
      {"running",
       {.installed = true, .running = true},
       true,
       "\r\n正在停止服务：apacheqx...服务已停止。"},
      {"will not stop",
       {.installed = true, .running = true, .stopFails = true},
       false,
       "\r\n正在停止服务：apacheqx...\r\n无法停止服务，当前状态为：running..."},
      {"status unreadable",
       {.installed = true, .unreadable = true},
       false,
       "\r\n正在停止服务：apacheqx...无法获取服务状态。"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    world["apacheqx"] = c.service;
    ui.panel.clear();
    EXPECT_EQ(StopService(rt, "apacheqx"), c.result);
    EXPECT_EQ(ui.panel, c.panel);
  }
  EXPECT_TRUE(platform.sleeps.empty());  // the re-query after "net stop" follows at once
}

TEST_F(ServiceControlTest, StopTracesItsResultAtTheEndOfTheLastTraceLine) {
  rt.DebugMode = 1;
  StopService(rt, "apacheqx");
  // The service is not installed, so its status reads failed, while the stop itself succeeds. The
  // result is appended to that trace line without a space or line break, which gives failedtrue.
  const std::string tail = "> GetServiceStatus:apacheqx: failedtrue";
  // Guards the subtraction below: with a shorter console the unsigned difference would wrap around
  // and substr would throw.
  ASSERT_GE(platform.console.size(), tail.size());
  EXPECT_EQ(platform.console.substr(platform.console.size() - tail.size()), tail);
  EXPECT_NE(platform.console.find("\r\n> StopService: apacheqx  "), std::string::npos);
}

TEST_F(ServiceControlTest, UninstallOfAMissingServiceDeletesNothingAndSucceeds) {
  EXPECT_TRUE(UninstallService(rt, "mysqlqx"));
  EXPECT_FALSE(Ran("sc delete mysqlqx"));
  EXPECT_EQ(ui.PanelLines().back(), "正在卸载服务：mysqlqx...成功卸载。");
}

TEST_F(ServiceControlTest, UninstallServicesRetriesADeleteThatLeavesTheServiceMarked) {
  // The delete leaves the service marked, so it is still there afterwards and the removal is tried
  // a second time. The database goes at the first try.
  world["apacheqx"] = {.installed = true, .running = true, .deleteLeavesMarked = true};
  world["mysqlqx"] = {.installed = true, .running = true};
  // The database's outcome is the result, whatever became of the web server.
  EXPECT_TRUE(UninstallServices(rt));
  EXPECT_EQ(Count("sc delete apacheqx"), 2);
  EXPECT_EQ(Count("sc delete mysqlqx"), 1);
  const auto lines = ui.PanelLines();
  EXPECT_EQ(
      std::count(lines.begin(), lines.end(), "正在卸载服务：apacheqx...无法卸载服务，请重试。"), 2);
  EXPECT_EQ(lines.back(), "正在卸载服务：mysqlqx...成功卸载。");

  world["mysqlqx"] = {.installed = true, .deleteLeavesMarked = true};
  EXPECT_FALSE(UninstallServices(rt));
  // The commands were not cleared, so the 3 is the one delete from the first call plus two tries
  // now.
  EXPECT_EQ(Count("sc delete mysqlqx"), 3);
}

TEST_F(ServiceControlTest, AToolThatCannotStartEndsTheOperationWithTheRunnersError) {
  // The simulated services are taken out of the way, so the query meets the program listed as
  // failing. The exception has to reach the caller and not be read as a service status.
  platform.handler = nullptr;
  platform.failingPrograms = {"sc query apacheqx"};
  EXPECT_THROW(RestartService(rt, "apacheqx", false), std::runtime_error);
}

}  // namespace
}  // namespace qx::test
