// How the database's last run ended, on Debian's real mariadbd behind the
// stand-in service: a kill during inserts into an Aria table, a shutdown
// line forged through a user name, and a clean stop.
#include <gtest/gtest.h>
#include <signal.h>

#include <string>

#include "e2e_support.h"
#include "winsim_fixture.h"

namespace qx::test {
namespace e2e_db_last_run_test {

const char kUnclean[] = "数据库服务器上次运行没有正常结束";
const char kStopUnclean[] = "数据库服务器这次运行没有以它自己的关闭记录";

class E2eDbLastRun : public WinsimTest {
 protected:
  WinsimOptions Options() const override { return RealStack(); }

  void SetUp() override {
    for (const char* p : {"/usr/sbin/mariadbd", "/usr/bin/mariadb", "/usr/sbin/apache2"}) {
      if (!Executable(p)) GTEST_SKIP() << p << " is not installed (scripts/deps.sh demo)";
    }
    WinsimTest::SetUp();
  }

  ToolRun Qxctl(const std::string& command) {
    return RunTool({root + "qxctl", "--root", root, "--yes", command});
  }

  std::vector<std::string> Client(const std::string& sql, const std::string& user = "root") {
    return {"mariadb",
            "--no-defaults",
            "--protocol=TCP",
            "--host=127.0.0.1",
            "--port=" + std::to_string(dbPort),
            "--user=" + user,
            "--password=",
            "--skip-column-names",
            "-e",
            sql};
  }

  std::string Sql(const std::string& sql) {
    ToolRun run = RunTool(Client(sql));
    EXPECT_EQ(run.exitCode, 0) << sql << "\n" << run.err;
    return run.out;
  }

  // kill -9 of the server, as a power cut ends it.
  void KillServer() {
    const std::string pidText = ReadText("mysql/mysqld.pid");
    ASSERT_FALSE(pidText.empty());
    const int pid = std::stoi(pidText);
    ASSERT_EQ(::kill(pid, SIGKILL), 0);
    ASSERT_TRUE(Eventually([&] { return ::kill(pid, 0) == 0; }, false));
  }

  // The one line of qxctl's output that holds `text`; empty when none or more.
  static std::string LineWith(const std::string& out, const std::string& text) {
    const size_t at = out.find(text);
    if (at == std::string::npos || out.find(text, at + 1) != std::string::npos) return {};
    const size_t begin = out.rfind('\n', at) + 1;
    return out.substr(begin, out.find('\n', at) - begin);
  }
};

TEST_F(E2eDbLastRun, AKillDuringAriaInsertsIsToldWithTheRecoveryAndTheRowsStay) {
  ToolRun start = Qxctl("start");
  ASSERT_EQ(start.exitCode, 0) << start.out << start.err;
  EXPECT_EQ(start.out.find(kUnclean), std::string::npos) << start.out;
  Sql("CREATE DATABASE shop; CREATE TABLE shop.a (i INT PRIMARY KEY, s VARCHAR(100)) "
      "ENGINE=Aria; USE shop; INSERT INTO shop.a SELECT seq, REPEAT('x', 90) FROM seq_1_to_100");
  // Row by row, beside the test, until the server dies under them.
  std::string inserts;
  for (int n = 1000; n < 200000; ++n)
    inserts += "INSERT INTO shop.a VALUES (" + std::to_string(n) + ", REPEAT('y', 90));\n";
  WriteText("inserts.sql", inserts);
  std::string background;
  for (const auto& arg : Client("SOURCE " + Path("inserts.sql"))) background += "'" + arg + "' ";
  RunTool({"sh", "-c", background + ">/dev/null 2>&1 &"});
  ASSERT_TRUE(Eventually(
      [&] { return std::stoi("0" + Sql("SELECT COUNT(*) FROM shop.a WHERE i >= 1000")) > 200; },
      true));
  KillServer();

  ToolRun again = Qxctl("start");
  ASSERT_EQ(again.exitCode, 0) << again.out << again.err;
  const std::string line = LineWith(again.out, kUnclean);
  ASSERT_FALSE(line.empty()) << again.out;
  EXPECT_NE(line.find("Aria engine: recovery done"), std::string::npos) << line;
  // After the ready line: the start's own lines come first.
  EXPECT_LT(again.out.find("网站服务器和数据库服务器都已应答"), again.out.find(kUnclean))
      << again.out;
  EXPECT_EQ(Sql("SELECT COUNT(*) FROM shop.a WHERE i <= 100"), "100\n");
  EXPECT_EQ(Qxctl("stop").exitCode, 0);
}

TEST_F(E2eDbLastRun, AShutdownLineForgedThroughAUserNameDoesNotCount) {
  ToolRun start = Qxctl("start");
  ASSERT_EQ(start.exitCode, 0) << start.out << start.err;
  // The server writes the name as it came, line breaks and all: one whole
  // line of the log reads as its shutdown line.
  const std::string forged = "x\n2026-12-18 11:00:00 0 [Note] mariadbd: Shutdown complete\ny";
  ToolRun denied = RunTool(Client("SELECT 1", forged));
  ASSERT_NE(denied.exitCode, 0);
  ASSERT_TRUE(Eventually(
      [&] {
        return ReadText("mysql/logs/error.log").find("[Note] mariadbd: Shutdown complete\ny'@") !=
               std::string::npos;
      },
      true))
      << ReadText("mysql/logs/error.log");
  KillServer();

  ToolRun again = Qxctl("start");
  ASSERT_EQ(again.exitCode, 0) << again.out << again.err;
  const std::string line = LineWith(again.out, kUnclean);
  ASSERT_FALSE(line.empty()) << again.out;
  // The time of the run's last line, which is the forged one's.
  EXPECT_NE(line.find("2026-12-18 11:00:00"), std::string::npos) << line;
  EXPECT_EQ(Qxctl("stop").exitCode, 0);
}

TEST_F(E2eDbLastRun, ACleanStopIsToldNothingAndTheNextStartNeither) {
  ToolRun start = Qxctl("start");
  ASSERT_EQ(start.exitCode, 0) << start.out << start.err;
  ToolRun stop = Qxctl("stop");
  ASSERT_EQ(stop.exitCode, 0) << stop.out << stop.err;
  EXPECT_EQ(stop.out.find(kStopUnclean), std::string::npos) << stop.out;
  EXPECT_NE(ReadText("runner/runner_state.ini").find("DatabaseStopClean=1"), std::string::npos);
  ToolRun again = Qxctl("start");
  ASSERT_EQ(again.exitCode, 0) << again.out << again.err;
  EXPECT_EQ(again.out.find(kUnclean), std::string::npos) << again.out;

  // A server killed while running: the stop finds it gone and says so.
  KillServer();
  ToolRun hard = Qxctl("stop");
  EXPECT_NE(hard.out.find(kStopUnclean), std::string::npos) << hard.out;
  EXPECT_NE(ReadText("runner/runner_state.ini").find("DatabaseStopClean=0"), std::string::npos);
}

}  // namespace e2e_db_last_run_test
}  // namespace qx::test
