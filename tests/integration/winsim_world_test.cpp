// The stand-in Windows world answers the control panel's command lines with
// the shapes its parsers rely on, through the real command runner.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "base/command_runner.h"
#include "flows/site_actions.h"
#include "services/service_status.h"
#include "support/proc_stat.h"
#include "winsim_fixture.h"

namespace qx::test {
namespace {

// Finds the text anywhere within a line; an empty output gives false.
bool AnyLineHas(const std::vector<std::string>& lines, const std::string& text) {
  for (const auto& l : lines)
    if (l.find(text) != std::string::npos) return true;
  return false;
}

// The processes the "hang" fault kept running (the command and its child),
// as the stand-ins wrote them down.
std::vector<int> HungPids(const std::string& stateDir) {
  // Reads whitespace-separated numbers and stops at the first thing that is not one. A missing
  // file gives an empty list.
  std::vector<int> pids;
  std::ifstream log(stateDir + "/hung.log");
  for (int pid; log >> pid;) pids.push_back(pid);
  return pids;
}

// True once the process has ended (a zombie waiting for its reaper counts).
bool Ended(int pid) {
  // Measured on the real clock, since processes end in real time whatever the platform's virtual
  // ticks say.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  for (;;) {
    if (ProcEnded(pid)) return true;
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

class WinsimWorld : public WinsimTest {
 protected:
  // Fills the records by hand instead of calling LoadConfig, so these tests depend on the command
  // lines and parsers alone. FillOsPaths uses rt and therefore follows the base SetUp.
  void SetUp() override {
    WinsimTest::SetUp();
    FillOsPaths();
    rt->records().apache.ServiceName = "apacheqx";
    rt->records().apache.Exe = root + "apache/bin/httpd.exe";
    rt->records().mysql.ServiceName = "mysqlqx";
    rt->records().mysql.ServerExe = root + "mysql/bin/mysqld.exe";
    rt->records().mysql.ConfigFile = root + "mysql/my.ini";
    // The servers read their ports from these files; they must match the members the tests probe
    // with PortListening.
    WriteServerConfigs(webPort, dbPort);
  }
  CommandOutput Run(const std::string& commandLine) { return ExecuteCommand(*rt, commandLine); }
  // Registers both services without starting them. A failed assertion returns only from here, not
  // from the calling test.
  void InstallBoth() {
    ASSERT_TRUE(
        AnyLineHas(Run(rt->records().apache.Exe + " -k install -n apacheqx").lines, "installed"));
    ASSERT_TRUE(
        AnyLineHas(Run(rt->records().mysql.ServerExe + " --install mysqlqx --defaults-file=\"" +
                       rt->records().mysql.ConfigFile + "\"")
                       .lines,
                   "installed"));
  }
};

// Follows one service through its whole life: failed while unregistered, stopped, running,
// stopped, and failed again once deleted. The other service is queried in between to show that it
// is not affected.
TEST_F(WinsimWorld, StatusWordsFollowTheServiceLifeCycle) {
  EXPECT_EQ(GetServiceStatus(*rt, "apacheqx"), "failed");
  InstallBoth();
  EXPECT_EQ(GetServiceStatus(*rt, "apacheqx"), "stopped");
  EXPECT_EQ(GetServiceStatus(*rt, "mysqlqx"), "stopped");

  Run("net start apacheqx");
  EXPECT_EQ(GetServiceStatus(*rt, "apacheqx"), "running");
  EXPECT_TRUE(PortListening(webPort));
  EXPECT_EQ(GetServiceStatus(*rt, "mysqlqx"), "stopped");

  Run("net stop apacheqx");
  EXPECT_EQ(GetServiceStatus(*rt, "apacheqx"), "stopped");
  EXPECT_FALSE(PortListening(webPort));

  Run("sc delete apacheqx");
  EXPECT_EQ(GetServiceStatus(*rt, "apacheqx"), "failed");
  // Asks the world directly, past the control panel's own parser.
  EXPECT_EQ(ServiceState("apacheqx"), "MISSING");
}

TEST_F(WinsimWorld, NetStartReturnsWhileTheServerKeepsRunning) {
  InstallBoth();
  // The platform's clock would not do here, as the command runs in real time.
  auto t0 = std::chrono::steady_clock::now();
  CommandOutput out = Run("net start mysqlqx");
  auto took = std::chrono::steady_clock::now() - t0;
  EXPECT_TRUE(AnyLineHas(out.lines, "started successfully"));
  // The runner reads until the output streams end: the detached server must
  // not hold them open.
  EXPECT_LT(took, std::chrono::seconds(5));
  EXPECT_TRUE(PortListening(dbPort));
  EXPECT_EQ(ServiceState("mysqlqx"), "RUNNING");

  // A second start is refused the way Windows refuses it.
  EXPECT_TRUE(AnyLineHas(Run("net start mysqlqx").lines, "2182"));
}

// The value 3 makes three queries answer pending. Each is followed by a wait of 100 ms, and the
// fourth query reads running.
TEST_F(WinsimWorld, PendingServiceIsRequeriedUntilItRuns) {
  InstallBoth();
  Run("net start apacheqx");
  StageFault("pending", "apacheqx", "3");
  EXPECT_EQ(GetServiceStatus(*rt, "apacheqx"), "running");
  // The list holds every wait since SetUp, so equality also shows that the earlier start asked for
  // none.
  EXPECT_EQ(platform.sleeps, (std::vector<int>{100, 100, 100}));
}

TEST_F(WinsimWorld, UnreadableStatusIsUnknownAndPathCheckPasses) {
  InstallBoth();
  StageFault("unreadable", "apacheqx");
  EXPECT_EQ(GetServiceStatus(*rt, "apacheqx"), "unknown");
  // A status that cannot be read is not taken as proof of a foreign installation.
  EXPECT_TRUE(checkSevicePath(*rt, "apacheqx"));
  // The other service is unaffected.
  EXPECT_EQ(GetServiceStatus(*rt, "mysqlqx"), "stopped");
}

TEST_F(WinsimWorld, AHungQueryIsEndedAtTheBoundAndTellsNothing) {
  InstallBoth();
  Run("net start apacheqx");
  // The query writes its RUNNING and then never ends: that is no answer.
  StageFault("hang", "", "sc query apacheqx");
  // A real limit, so the test does take these three seconds; the message below shows the 3000 ms
  // as 3.
  rt->CommandTimeoutMs = 3000;
  EXPECT_EQ(GetServiceStatus(*rt, "apacheqx"), "unknown");
  EXPECT_EQ(ui.PanelLines().back(), "命令在 3 秒内没有结束，已被终止：sc query apacheqx");
  const std::vector<int> pids = HungPids(stateDir);
  // Both must end: a surviving child would still hold the output open.
  ASSERT_EQ(pids.size(), 2u) << "the command and the child that holds its output";
  for (int pid : pids) EXPECT_TRUE(Ended(pid)) << pid;

  // Nothing else is touched: the server runs on and other commands answer.
  rt->CommandTimeoutMs = 120000;
  EXPECT_EQ(GetServiceStatus(*rt, "mysqlqx"), "stopped");
  // Goes through winsim_ctl.py, because the hang staged for sc query apacheqx is still in place.
  EXPECT_EQ(ServiceState("apacheqx"), "RUNNING");
  EXPECT_TRUE(PortListening(webPort));
}

TEST_F(WinsimWorld, PathCheckTellsOwnFromForeignRegistrations) {
  EXPECT_TRUE(checkSevicePath(*rt, "apacheqx"));  // not installed: nothing to object to
  // Staged before the installation, since the path is written when the service is registered.
  StageFault("foreign", "mysqlqx", "/srv/other_stack/");
  InstallBoth();
  EXPECT_TRUE(checkSevicePath(*rt, "apacheqx"));
  EXPECT_FALSE(checkSevicePath(*rt, "mysqlqx"));
  EXPECT_NE(ServiceBinary("mysqlqx").find("/srv/other_stack/mysql/bin/mysqld.exe"),
            std::string::npos);
  // A foreign registration cannot be started from here: its program is elsewhere.
  EXPECT_TRUE(AnyLineHas(Run("net start mysqlqx").lines, "System error 2"));
  // The refused start must leave the service registered and stopped.
  EXPECT_EQ(GetServiceStatus(*rt, "mysqlqx"), "stopped");
}

TEST_F(WinsimWorld, RegisteredBinaryPathsNameThisInstallation) {
  InstallBoth();
  // Exact equality, so a change in quoting or arguments shows as well as a wrong folder.
  EXPECT_EQ(ServiceBinary("apacheqx"), ApacheBinaryPath());
  EXPECT_EQ(ServiceBinary("mysqlqx"), MysqlBinaryPath());
  CommandOutput qc = Run("sc qc apacheqx");
  ASSERT_TRUE(AnyLineHas(qc.lines, "BINARY_PATH_NAME"));
  EXPECT_TRUE(AnyLineHas(qc.lines, rt->records().apache.Exe));
  // Installing again is refused and changes nothing.
  EXPECT_FALSE(AnyLineHas(Run(rt->records().apache.Exe + " -k install -n apacheqx").lines,
                          "successfully installed"));
  EXPECT_EQ(ServiceBinary("apacheqx"), ApacheBinaryPath());
}

// Each staged fault shows in the output the control panel reads, and leaves
// the service in the state a real Windows would.
struct FaultCase {
  const char* fault;
  // The word stop is no command but a marker that the test body turns into a start followed by a
  // stop.
  const char* command;     // run after both services were installed
  const char* outputHas;   // a line of the output holds this
  const char* stateAfter;  // ServiceState("apacheqx") afterwards
};

class WinsimFaults : public WinsimWorld, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(WinsimFaults, ShowInOutputAndState) {
  const FaultCase& c = GetParam();
  InstallBoth();
  StageFault(c.fault, "apacheqx");
  std::string cmd = c.command;
  // A stop needs a running server. The fault is lifted while it starts and staged again
  // afterwards, so it strikes only the stop: with stop_fails the output reports the failure and
  // the service stays RUNNING.
  if (cmd == "stop") {
    ClearFault(c.fault, "apacheqx");
    Run("net start apacheqx");
    StageFault(c.fault, "apacheqx");
    cmd = "net stop apacheqx";
  }
  CommandOutput out = Run(cmd);
  EXPECT_TRUE(AnyLineHas(out.lines, c.outputHas)) << cmd;
  EXPECT_EQ(ServiceState("apacheqx"), c.stateAfter);
}

// In start_then_stops the output claims success although the service ends STOPPED, so output and
// state are checked separately. In pending the query shows START_PENDING while the state is
// STOPPED, as nothing was started. The fault names become test names, so they must be unique and
// hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Staged, WinsimFaults,
    ::testing::Values(
        FaultCase{"start_fails", "net start apacheqx", "System error 1067", "STOPPED"},
        FaultCase{"start_then_stops", "net start apacheqx", "started successfully", "STOPPED"},
        FaultCase{"delete_marked", "sc delete apacheqx", "FAILED 1072", "STOPPED"},
        FaultCase{"stop_fails", "stop", "could not be stopped", "RUNNING"},
        FaultCase{"pending", "sc query apacheqx", "START_PENDING", "STOPPED"}),
    [](const auto& info) { return std::string(info.param.fault); });

TEST_F(WinsimWorld, InstallFaultsRegisterNothing) {
  for (const char* fault : {"sxstrace", "install_fails"}) {
    SCOPED_TRACE(fault);
    StageFault(fault, "apacheqx");
    CommandOutput out = Run(rt->records().apache.Exe + " -k install -n apacheqx");
    EXPECT_FALSE(AnyLineHas(out.lines, "installed"));
    // Compares two truth values: the word must appear for the sxstrace fault and must be absent
    // for the other.
    EXPECT_EQ(AnyLineHas(out.lines, "sxstrace"), std::string(fault) == "sxstrace");
    EXPECT_EQ(GetServiceStatus(*rt, "apacheqx"), "failed");
    // Otherwise the next round would run with both faults staged.
    ClearFault(fault, "apacheqx");
  }
}

TEST_F(WinsimWorld, BusyPortMakesTheStartFail) {
  InstallBoth();
  // A real listener takes the port, so the server's own attempt to bind it fails.
  HoldPort(webPort);
  EXPECT_TRUE(AnyLineHas(Run("net start apacheqx").lines, "could not be started"));
  EXPECT_EQ(GetServiceStatus(*rt, "apacheqx"), "stopped");
  ReleasePort(webPort);
  // The same registration starts once the port is free, so the failed attempt left nothing behind
  // that blocks it.
  EXPECT_TRUE(AnyLineHas(Run("net start apacheqx").lines, "started successfully"));
}

TEST_F(WinsimWorld, MissingConfigurationMakesTheStartFail) {
  InstallBoth();
  // Removed after registration, which shows that the file is needed at the start and not only
  // during installation.
  std::remove((root + "mysql/my.ini").c_str());
  EXPECT_TRUE(AnyLineHas(Run("net start mysqlqx").lines, "could not be started"));
  EXPECT_EQ(ServiceState("mysqlqx"), "STOPPED");
}

TEST_F(WinsimWorld, StopAllEndsEveryServer) {
  InstallBoth();
  Run("net start apacheqx");
  Run("net start mysqlqx");
  // Makes sure there is a server to stop; otherwise the later checks for a silent port would prove
  // nothing.
  ASSERT_TRUE(PortListening(webPort));
  ToolRun r = RunTool({"python3", WinsimDir() + "/winsim_ctl.py", "stop-all"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_FALSE(PortListening(webPort));
  EXPECT_FALSE(PortListening(dbPort));
  EXPECT_EQ(ServiceState("apacheqx"), "STOPPED");
}

TEST_F(WinsimWorld, ShellRecordsStartAndRunsBatchFiles) {
  OpenServicesConsole(*rt);
  // The console is launched without waiting, so its entry may appear after the call has returned.
  EXPECT_TRUE(Eventually([&] { return StartedLog(); }, std::vector<std::string>{"services.msc"}));

  CommandOutput os = RunShellCommand(*rt, rt->records().os.RunnerLocation + "check_os.bat");
  EXPECT_TRUE(AnyLineHas(os.lines, "64"));
  // Staged without a service name, as the architecture belongs to the whole world.
  StageFault("arch_x86");
  EXPECT_FALSE(AnyLineHas(
      RunShellCommand(*rt, rt->records().os.RunnerLocation + "check_os.bat").lines, "64"));

  CommandOutput missing = RunShellCommand(*rt, rt->records().os.RunnerLocation + "no_such.bat");
  EXPECT_TRUE(AnyLineHas(missing.lines, "is not recognized"));
}

// The expected list has one entry, so a second launch or an altered path would fail the test.
TEST_F(WinsimWorld, ExplorerRecordsTheFolder) {
  OpenFolderInExplorer(*rt, root + "apache/logs/");
  EXPECT_TRUE(
      Eventually([&] { return ExplorerLog(); }, std::vector<std::string>{root + "apache/logs/"}));
}

TEST_F(WinsimWorld, VcRuntimeProbeAndInstaller) {
  const std::string probe = rt->records().os.RunnerLocation + "vc_detector_x64.bat";
  EXPECT_TRUE(AnyLineHas(Run(probe).lines, "INSTALLED"));

  // The value limits the fault to one architecture, and the x86 probe must still find its runtime.
  StageFault("vc_missing", "", "x64");
  EXPECT_FALSE(AnyLineHas(Run(probe).lines, "INSTALLED"));
  EXPECT_TRUE(
      AnyLineHas(Run(rt->records().os.RunnerLocation + "vc_detector_x86.bat").lines, "INSTALLED"));

  // The installer runs but must not change what the probe reports.
  StageFault("vc_install_fails");
  Run(rt->records().os.RunnerLocation + "vc_redist.x64.exe");
  EXPECT_FALSE(AnyLineHas(Run(probe).lines, "INSTALLED"));

  ClearFault("vc_install_fails");
  // The test does not clear vc_missing itself, so only the successful installer can make the probe
  // answer INSTALLED again.
  Run(rt->records().os.RunnerLocation + "vc_redist.x64.exe");
  EXPECT_TRUE(AnyLineHas(Run(probe).lines, "INSTALLED"));
}

TEST_F(WinsimWorld, VersionSwitchesPrintTheServersFirstLine) {
  CommandOutput a = ExecuteCommand(*rt, rt->records().apache.Exe + " -v", {.wait = true});
  // Guards the access to the first line below.
  ASSERT_FALSE(a.lines.empty());
  EXPECT_EQ(a.lines[0], "Server version: Apache/2.4.58 (Win64)");
  EXPECT_EQ(a.exitCode, 0);
  CommandOutput m =
      ExecuteCommand(*rt, rt->records().mysql.ServerExe + " --version", {.wait = true});
  ASSERT_FALSE(m.lines.empty());
  // rfind with position 0 can match only at the start, so this tests for a prefix: the program's
  // full path followed by its version.
  EXPECT_EQ(m.lines[0].rfind(rt->records().mysql.ServerExe + "  Ver 5.7.44", 0), 0u) << m.lines[0];

  // A file in the state folder replaces the version text, which lets a test present a different
  // server.
  WriteText("winsim/state/mysqld_version",
            "mysqld.exe  Ver 10.11.6-MariaDB for Win64 on AMD64 (mariadb.org binary distribution)");
  EXPECT_NE(ExecuteCommand(*rt, rt->records().mysql.ServerExe + " --version", {.wait = true})
                .lines.at(0)
                .find("MariaDB"),
            std::string::npos);
}

// Exact equality also shows that the python3 scripts run by SetUp leave no entries in the log.
TEST_F(WinsimWorld, CommandLogKeepsTheOrderOfInvocations) {
  Run("sc query apacheqx");
  Run("net start apacheqx");
  EXPECT_EQ(CommandLog(), (std::vector<std::string>{"sc query apacheqx", "net start apacheqx"}));
}

}  // namespace
}  // namespace qx::test
