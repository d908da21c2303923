// The service manager asked directly and sc's text must give the same words:
// the idle window and qxctl watch read one source or the other depending on
// the system, and a state must not read differently between them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fakes/fake_platform.h"
#include "fakes/fake_ui.h"
#include "services/service_status.h"

namespace qx::test {
namespace {

TEST(ServiceStateWords, EveryManagerStateReadsAsItsScLineDoes) {
  struct StateWordsCase {
    uint32_t number;
    const char* scName;  // as sc prints it on the STATE line
    const char* word;
  };
  const StateWordsCase cases[] = {
      {1, "STOPPED", "stopped"},
      {2, "START_PENDING", "starting"},
      {3, "STOP_PENDING", "stopping"},
      {4, "RUNNING", "running"},
      {5, "CONTINUE_PENDING", "starting"},
      {6, "PAUSE_PENDING", "stopping"},
      {7, "PAUSED", "unknown"},
      {42, "", "unknown"},
  };
  for (const auto& c : cases) {
    ServiceManagerReading reading;
    reading.exists = true;
    reading.state = c.number;
    EXPECT_EQ(StatusOfServiceState(reading), c.word) << c.number;
    const std::string line =
        "        STATE              : " + std::to_string(c.number) + "  " + c.scName;
    EXPECT_EQ(StatusOfQueryOutput({"SERVICE_NAME: apacheqx", line}), c.word) << line;
  }
}

TEST(ServiceStateWords, AMissingServiceIsNotInstalledAndARefusalTellsNothing) {
  ServiceManagerReading missing;  // asked, and no such service
  EXPECT_EQ(StatusOfServiceState(missing), "failed");
  EXPECT_EQ(StatusOfQueryOutput({"[SC] OpenService FAILED 1060:", ""}), "failed");

  ServiceManagerReading refused;
  refused.error = 5;  // access denied
  EXPECT_EQ(StatusOfServiceState(refused), "unknown");
  EXPECT_EQ(StatusOfQueryOutput({"[SC] OpenService FAILED 5:", "Access is denied."}), "unknown");
  // Whatever else a failed reading carries, it is not believed.
  refused.exists = true;
  refused.state = kServiceRunning;
  EXPECT_EQ(StatusOfServiceState(refused), "unknown");
}

ServiceManagerReading ServiceStateReadingOf(uint32_t state) {
  ServiceManagerReading r;
  r.exists = true;
  r.state = state;
  return r;
}

TEST(ServiceStateQuery, WhereTheManagerAnswersNoProgramRuns) {
  FakePlatform platform;
  platform.serviceManager = true;
  platform.managerReadings["apacheqx"] = {ServiceStateReadingOf(kServiceStopPending),
                                          ServiceStateReadingOf(kServiceStopped)};
  ServiceManagerReading refused;
  refused.error = 1722;
  platform.managerReadings["mysqlqx"] = {refused};

  const ServiceQuery first = QueryServiceOnce(platform, "/qx/", "apacheqx", 1000);
  const ServiceQuery second = QueryServiceOnce(platform, "/qx/", "apacheqx", 1000);
  const ServiceQuery db = QueryServiceOnce(platform, "/qx/", "mysqlqx", 1000);
  const ServiceQuery gone = QueryServiceOnce(platform, "/qx/", "otherqx", 1000);
  // A pending state is reported, not waited out: the watcher shows it.
  EXPECT_EQ(first.status, "stopping");
  EXPECT_EQ(second.status, "stopped");
  EXPECT_EQ(db.status, "unknown");
  EXPECT_EQ(db.managerError, 1722);
  EXPECT_EQ(gone.status, "failed");
  EXPECT_TRUE(first.fromServiceManager);
  EXPECT_TRUE(first.commandLine.empty());
  EXPECT_TRUE(platform.CommandLines().empty());
  EXPECT_EQ(platform.managerAsks,
            (std::vector<std::string>{"apacheqx", "apacheqx", "mysqlqx", "otherqx"}));
  EXPECT_TRUE(platform.sleeps.empty());
}

TEST(ServiceStateQuery, WhereNoManagerAnswersOneScQueryDoes) {
  FakePlatform platform;  // as on POSIX: the stand-in world's sc answers
  platform.ScriptOut("sc query mysqlqx", "        STATE              : 2  START_PENDING\r\n");
  const ServiceQuery q = QueryServiceOnce(platform, "/qx/", "mysqlqx", 1500);
  EXPECT_FALSE(q.fromServiceManager);
  EXPECT_EQ(q.status, "starting");
  ASSERT_EQ(platform.commands.size(), 1u);
  const ProcessRequest& req = platform.commands[0];
  EXPECT_EQ(req.commandLine, "sc query mysqlqx");
  EXPECT_EQ(req.workDir, "/qx/");
  EXPECT_EQ(req.timeoutMs, 1500);
  EXPECT_FALSE(req.wait);
  EXPECT_TRUE(req.hideWindow);
  EXPECT_TRUE(platform.sleeps.empty());
}

TEST(ServiceStateQuery, TheOperationsKeepAskingScEvenWhereTheManagerAnswers) {
  FakePlatform platform;
  FakeUi ui;
  Runtime rt(platform, ui);
  rt.records().apache.ServiceName = "apacheqx";
  rt.records().mysql.ServiceName = "mysqlqx";
  platform.serviceManager = true;
  platform.managerReadings["apacheqx"] = {ServiceStateReadingOf(kServiceStopped)};
  platform.ScriptOut("sc query apacheqx", "        STATE              : 4  RUNNING\r\n");
  EXPECT_EQ(GetServiceStatus(rt, "apacheqx"), "running");
  EXPECT_EQ(platform.CommandLines(), (std::vector<std::string>{"sc query apacheqx"}));
  EXPECT_TRUE(platform.managerAsks.empty());
}

}  // namespace
}  // namespace qx::test
