/*
 * Checks how the output of sc is turned into a status word, how long a pending service is waited
 * for, and how the registered program is compared with this installation. Output is scripted per
 * command line, and the tests compare the returned value with the records, the trace and the
 * number of queries and sleeps. The path is read in two ways, by the check before a start and by
 * ReadRegistration, and both let the first path line decide.
 */
#include <gtest/gtest.h>

#include "base/server.h"
#include "base/trace.h"
#include "fakes/fake_platform.h"
#include "fakes/fake_ui.h"
#include "platform/files.h"
#include "services/service_status.h"

namespace qx::test {
namespace {

class ServiceStatusTest : public ::testing::Test {
 protected:
  // GetServiceStatus and checkSevicePath accept only these two names and throw for others, so they
  // must be set before a call. The paths are what the registered program is compared with.
  void SetUp() override {
    rt.records().apache.ServiceName = "apacheqx";
    rt.records().mysql.ServiceName = "mysqlqx";
    rt.records().apache.Exe = "C:\\qx\\apache\\bin\\httpd.exe";
    rt.records().mysql.ServerExe = "C:\\qx\\mysql\\bin\\mysqld.exe";
  }
  FakePlatform platform;
  FakeUi ui;
  Runtime rt{platform, ui};
};

// The first line holding a marker wins, even if a later one says something else: a 1060 in an exit
// code line hides the RUNNING below it. Within one line RUNNING goes before STOPPED, and STOPPED
// before 1060, wherever they stand.
TEST_F(ServiceStatusTest, TheFirstLineWithAMarkerDecides) {
  const std::pair<const char*, const char*> cases[] = {
      {"SERVICE_NAME: apacheqx\r\n        STATE              : 4  RUNNING\r\n", "running"},
      {"        STATE              : 1  STOPPED\r\n", "stopped"},
      {"[SC] OpenService FAILED 1060:\r\n\r\nThe specified service does not exist.\r\n", "failed"},
      {"", "unknown"},
      {"[SC] OpenService FAILED 5:\r\n\r\nAccess is denied.\r\n", "unknown"},
      {"running stopped\r\n", "unknown"},  // markers are case-sensitive
      {"STOPPED\r\nRUNNING\r\n", "stopped"},
      {"RUNNING STOPPED 1060\r\n", "running"},
      {"1060 STOPPED\r\n", "stopped"},
      {"1060 PENDING\r\n", "failed"},
      {"WIN32_EXIT_CODE : 1060\r\nSTATE : 4 RUNNING\r\n", "failed"},
  };
  for (const auto& [out, status] : cases) {
    // Outputs scripted for the same command are handed out in turn, so those of the previous case
    // must go first.
    platform.scripted.clear();
    platform.ScriptOut("sc query apacheqx", out);
    EXPECT_EQ(GetServiceStatus(rt, "apacheqx"), status) << out;
    EXPECT_EQ(rt.records().apache.Status, status);
  }
  const ProcessRequest& req = platform.commands.back();
  EXPECT_EQ(req.commandLine, "sc query apacheqx");
  EXPECT_FALSE(req.wait);
  EXPECT_TRUE(req.hideWindow);
}

TEST_F(ServiceStatusTest, OnlyTheNamedServersRecordStoresTheStatus) {
  // Both outputs are valid, so if the unknown name were taken for the database, its record would
  // change from stopped to running and the check at the end would show it.
  platform.ScriptOut("sc query mysqlqx", "STATE : 1 STOPPED\r\n");
  platform.ScriptOut("sc query other", "STATE : 4 RUNNING\r\n");
  rt.records().apache.Status = "untouched";
  EXPECT_EQ(GetServiceStatus(rt, "mysqlqx"), "stopped");
  EXPECT_EQ(rt.records().mysql.Status, "stopped");
  // Neither server's name: refused, never taken for the database.
  EXPECT_THROW(GetServiceStatus(rt, "other"), UnknownServiceError);
  EXPECT_EQ(rt.records().mysql.Status, "stopped");
  EXPECT_EQ(rt.records().apache.Status, "untouched");
}

TEST_F(ServiceStatusTest, APendingServiceIsAskedAgainAndTracedOnce) {
  rt.DebugMode = 1;
  // The three answers are used one after another. Two of them are pending, which makes two sleeps
  // of 100 ms and three queries.
  platform.ScriptOut("sc query apacheqx", "STATE : 2 START_PENDING\r\n");
  platform.ScriptOut("sc query apacheqx", "STATE : 3 STOP_PENDING\r\n");
  platform.ScriptOut("sc query apacheqx", "STATE : 4 RUNNING\r\n");
  EXPECT_EQ(GetServiceStatus(rt, "apacheqx"), "running");
  EXPECT_EQ(platform.sleeps, (std::vector<int>{100, 100}));
  EXPECT_EQ(platform.commands.size(), 3u);
  // Compares everything from the first trace of the status to the end of the console, so a second
  // trace line for a repeated query would fail the test.
  EXPECT_EQ(platform.console.substr(platform.console.find("\r\n> GetServiceStatus")),
            "\r\n> GetServiceStatus:apacheqx: running");
}

TEST_F(ServiceStatusTest, AServiceThatStaysPendingIsGivenUpAfterThirtySeconds) {
  rt.DebugMode = 1;
  platform.ScriptOut("sc query mysqlqx", "STATE : 2 START_PENDING\r\n");
  EXPECT_EQ(GetServiceStatus(rt, "mysqlqx"), "unknown");
  EXPECT_EQ(rt.records().mysql.Status, "unknown");
  // 300 sleeps of 100 ms make the 30 seconds. There is one query more than sleeps, because the
  // first is made before any waiting. The single scripted answer serves them all.
  EXPECT_EQ(platform.sleeps.size(), 300u);
  EXPECT_EQ(platform.commands.size(), 301u);
  EXPECT_NE(platform.console.find("> GetServiceStatus:mysqlqx: unknown"), std::string::npos);
  EXPECT_NE(platform.console.find("still pending after 30 s"), std::string::npos);
}

// A clock that does not move must not turn the bound into an endless loop.
class FrozenClockPlatform : public FakePlatform {
 public:
  // Records the sleep and does nothing else, so time does not pass for the code under test.
  void SleepMs(int ms) override { sleeps.push_back(ms); }
};

TEST(ServiceStatusBound, HoldsWhenTheClockStandsStill) {
  FrozenClockPlatform platform;
  FakeUi ui;
  Runtime rt(platform, ui);
  rt.records().apache.ServiceName = "apacheqx";
  platform.ScriptOut("sc query apacheqx", "STATE : 2 START_PENDING\r\n");
  EXPECT_EQ(GetServiceStatus(rt, "apacheqx"), "unknown");
  // The same 300 sleeps as with a moving clock, so the limit cannot rest on the clock alone.
  EXPECT_EQ(platform.sleeps.size(), 300u);
}

// The comparison is case-sensitive: a lower-case drive letter already makes the path foreign.
// Where sc prints no path line the answer is true, so a missing service or empty output does not
// lead to a question about reinstalling.
TEST_F(ServiceStatusTest, PathCheckComparesTheRegisteredBinaryWithThisInstallation) {
  struct Case {
    const char* name;
    const char* qc;
    bool result;
    const char* detail;  // the middle trace line, or "" for none
  };
  const Case cases[] = {
      {"apacheqx", "BINARY_PATH_NAME   : \"C:\\qx\\apache\\bin\\httpd.exe\" -k runservice\r\n",
       true, "apache result: true, apache: C:\\qx\\apache\\bin\\httpd.exe"},
      {"apacheqx", "BINARY_PATH_NAME   : \"c:\\qx\\apache\\bin\\httpd.exe\" -k runservice\r\n",
       false, "apache result: false, apache: C:\\qx\\apache\\bin\\httpd.exe"},
      {"mysqlqx", "BINARY_PATH_NAME : D:\\old\\mysql\\bin\\mysqld.exe --defaults-file=x\r\n", false,
       "mysql result: false, mysql: C:\\qx\\mysql\\bin\\mysqld.exe"},
      {"mysqlqx",
       "BINARY_PATH_NAME : C:\\qx\\mysql\\bin\\mysqld.exe\r\nBINARY_PATH_NAME : D:\\other\r\n",
       true, "mysql result: true, mysql: C:\\qx\\mysql\\bin\\mysqld.exe"},
      {"apacheqx", "[SC] OpenService FAILED 1060:\r\n", true, ""},
      {"apacheqx", "", true, ""},
  };
  for (const auto& c : cases) {
    // Each case gets its own platform and runtime because the whole console text is compared. This
    // also leaves the fixture's platform unused, which the last check of the test relies on.
    FakePlatform p;
    FakeUi u;
    Runtime r(p, u);
    r.records().apache = rt.records().apache;
    r.records().mysql = rt.records().mysql;
    r.DebugMode = 1;
    r.consoleOpen = true;
    p.ScriptOut(std::string("sc qc ") + c.name, c.qc);
    EXPECT_EQ(checkSevicePath(r, c.name), c.result) << c.qc;
    std::string expected = std::string("\r\n> checkSevicePath:") + c.name +
                           "\r\n> Excute Commands: sc qc " + c.name + " (wait? false)";
    // Output that is not empty adds a line break to the trace, and the line with the compared path
    // appears only when a path line was found.
    if (*c.qc) expected += "\r\n";
    if (*c.detail) expected += std::string("\r\n") + c.detail;
    expected += std::string("\r\n - Result: ") + (c.result ? "true" : "false");
    EXPECT_EQ(p.console, expected) << c.qc;
  }
  // Neither server's name: refused before sc runs.
  platform.ScriptOut("sc qc thirdqx", "BINARY_PATH_NAME : D:\\elsewhere.exe\r\n");
  EXPECT_THROW(checkSevicePath(rt, "thirdqx"), UnknownServiceError);
  EXPECT_TRUE(platform.CommandLines().empty());
}

// The support report reads the registration as the start's path check does:
// the first path line decides, and the program is what follows its label.
TEST(ServiceRegistration, TheFirstPathLineIsReadAsThePathCheckReadsIt) {
  const std::string exe = "C:\\qx\\apache\\bin\\httpd.exe";
  const struct {
    const char* qc;
    // The two flags are separate because a label with nothing after it is found, yet does not
    // belong to this installation.
    bool found, ours;
    const char* program;
  } cases[] = {
      {"        BINARY_PATH_NAME   : \"C:\\qx\\apache\\bin\\httpd.exe\" -k runservice", true, true,
       "\"C:\\qx\\apache\\bin\\httpd.exe\" -k runservice"},
      {"BINARY_PATH_NAME : D:\\old\\apache\\bin\\httpd.exe\nBINARY_PATH_NAME : "
       "C:\\qx\\apache\\bin\\httpd.exe",
       true, false, "D:\\old\\apache\\bin\\httpd.exe"},
      {"BINARY_PATH_NAME   : ", true, false, ""},
      {"[SC] OpenService FAILED 1060:", false, false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.qc);
    const ServiceRegistration r = ReadRegistration(SplitLines(c.qc), exe);
    EXPECT_EQ(r.found, c.found);
    EXPECT_EQ(r.ours, c.ours);
    EXPECT_EQ(r.program, c.program);
  }
}

}  // namespace
}  // namespace qx::test
