// How the database's last run ended, told against the stand-in server: it
// writes MariaDB's start line, Aria's recovery after a run without a
// shutdown line, the tables a fault names crashed, and its shutdown line when
// it is stopped, none when it is killed.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <string>
#include <thread>

#include "config/runner_state.h"
#include "flows/db_last_run.h"
#include "flows/sequences.h"
#include "platform/files.h"
#include "winsim_fixture.h"

namespace qx::test {
namespace db_last_run_test {

const char kUnclean[] = "数据库服务器上次运行没有正常结束";
const char kStopUnclean[] = "数据库服务器这次运行没有以它自己的关闭记录";
const char kReadyLine[] = "网站服务器和数据库服务器都已应答，用时 ";

class DbLastRun : public LaidOutWinsimTest {
 protected:
  std::string ErrorLog() const { return ReadText("mysql/data/mysql_error.log"); }

  // Ends the stand-in server behind mysqlqx as a power cut would: no shutdown line.
  void KillDatabaseServer() {
    const std::string svc = ReadOrEmpty(stateDir + "/services/mysqlqx.svc");
    const size_t at = svc.find("pid=");
    ASSERT_NE(at, std::string::npos) << svc;
    const int pid = std::stoi(svc.substr(at + 4));
    ASSERT_EQ(::kill(pid, SIGKILL), 0);
    ASSERT_TRUE(Eventually([&] { return ::kill(pid, 0) == 0; }, false));
  }

  // The panel lines from the one that begins with `first` on.
  std::vector<std::string> LinesFrom(const std::string& first) const {
    const auto lines = ui.PanelLines();
    auto it = std::find_if(lines.begin(), lines.end(),
                           [&](const std::string& l) { return l.rfind(first, 0) == 0; });
    return {it, lines.end()};
  }

  int Count(const std::string& text) const {
    int n = 0;
    for (size_t at = 0; (at = ui.panel.find(text, at)) != std::string::npos; ++at) ++n;
    return n;
  }
};

TEST_F(DbLastRun, ACleanStopLeavesNothingToTellAndTheStateSaysClean) {
  ASSERT_TRUE(StartServicesAndAwaitReady(*rt).serving) << ui.panel;
  ASSERT_TRUE(StopServices(*rt)) << ui.panel;
  EXPECT_NE(ErrorLog().find("[Note] mysqld: Shutdown complete"), std::string::npos);
  EXPECT_TRUE(ReadDatabaseStopNote(rt->records()).known);
  EXPECT_TRUE(DatabaseStopWasClean(rt->records()));
  ASSERT_TRUE(StartServicesAndAwaitReady(*rt).serving) << ui.panel;
  EXPECT_EQ(Count(kUnclean), 0) << ui.panel;
  EXPECT_EQ(Count(kStopUnclean), 0) << ui.panel;
}

TEST_F(DbLastRun, AKilledServerIsNamedAfterTheReadyLineWithItsRecovery) {
  ASSERT_TRUE(StartServicesAndAwaitReady(*rt).serving) << ui.panel;
  KillDatabaseServer();
  ui.panel.clear();
  ASSERT_TRUE(StartServicesAndAwaitReady(*rt).serving) << ui.panel;
  const auto after = LinesFrom(kReadyLine);
  ASSERT_EQ(after.size(), 2u) << ui.panel;
  EXPECT_EQ(after[1].rfind(kUnclean, 0), 0u) << after[1];
  EXPECT_NE(after[1].find("服务器已自行完成恢复（mysqld: Aria engine: recovery done）"),
            std::string::npos)
      << after[1];
  EXPECT_TRUE(ui.questions.empty());
}

// A stop that found the server already gone (killed): the run ended without
// its shutdown line; the state remembers it, and with the log replaced the
// next start still tells it, once.
TEST_F(DbLastRun, AStopThatFoundTheServerKilledIsToldAndRemembered) {
  ASSERT_TRUE(StartServicesAndAwaitReady(*rt).serving) << ui.panel;
  KillDatabaseServer();
  ui.panel.clear();
  StopServices(*rt);
  const auto after = LinesFrom("正在停止服务：mysqlqx...");
  ASSERT_EQ(after.size(), 2u) << ui.panel;
  EXPECT_EQ(after[1].rfind(kStopUnclean, 0), 0u) << ui.panel;
  const DatabaseStopNote note = ReadDatabaseStopNote(rt->records());
  EXPECT_TRUE(note.known);
  EXPECT_FALSE(note.clean);
  EXPECT_FALSE(note.checked);
  EXPECT_NE(ReadText("runner/runner_state.ini").find("DatabaseStopClean=0"), std::string::npos);

  ASSERT_TRUE(RenameFile(Path("mysql/data/mysql_error.log"), Path("mysql/data/old.log")));
  ui.panel.clear();
  ASSERT_TRUE(StartServicesAndAwaitReady(*rt).serving) << ui.panel;
  EXPECT_EQ(Count(kUnclean), 1) << ui.panel;
  EXPECT_NE(ui.panel.find(note.when), std::string::npos) << ui.panel;
  EXPECT_TRUE(ReadDatabaseStopNote(rt->records()).checked);
  ASSERT_TRUE(RenameFile(Path("mysql/data/mysql_error.log"), Path("mysql/data/old2.log")));
  ui.panel.clear();
  StopServices(*rt);
  ASSERT_TRUE(RenameFile(Path("mysql/data/mysql_error.log"), Path("mysql/data/old3.log")));
  ASSERT_TRUE(StartServicesAndAwaitReady(*rt).serving) << ui.panel;
  EXPECT_EQ(Count(kUnclean), 0) << ui.panel;
}

// A stop that did not end the server: the run has no shutdown line yet.
TEST_F(DbLastRun, AStopThatFailedIsToldAfterItsOutcome) {
  ASSERT_TRUE(StartServicesAndAwaitReady(*rt).serving) << ui.panel;
  StageFault("stop_fails", "mysqlqx");
  ui.panel.clear();
  EXPECT_FALSE(StopServices(*rt));
  const auto after = LinesFrom("无法停止服务");
  ASSERT_EQ(after.size(), 2u) << ui.panel;
  EXPECT_EQ(after[1].rfind(kStopUnclean, 0), 0u) << ui.panel;
  EXPECT_FALSE(DatabaseStopWasClean(rt->records()));
}

TEST_F(DbLastRun, CrashedTablesAreCheckedAndThoseThatFailRepairedAfterACopy) {
  StageFault("db_crashed_tables", "", "shop.orders,shop.items,mysql.db");
  WriteText("mysql/data/shop/orders.MYD", "rows");
  WriteText("mysql/data/shop/orders.MYI", "index");
  WriteText("mysql/data/shop/orders_old.MYD", "not this table");
  // The stand-in client finds every named table crashed; "mysql.db" has no
  // files here, so it cannot be copied and is left alone.
  ui.answers = {true};
  ASSERT_TRUE(StartServicesAndAwaitReady(*rt).serving) << ui.panel;
  ASSERT_EQ(ui.questions.size(), 1u) << ui.panel;
  EXPECT_NE(ui.questions[0].find("shop.orders, shop.items, mysql.db"), std::string::npos)
      << ui.questions[0];
  const auto lines = LinesFrom("检查数据表 shop.orders");
  ASSERT_GE(lines.size(), 4u) << ui.panel;
  EXPECT_EQ(lines[0], "检查数据表 shop.orders：error: Corrupt");
  EXPECT_EQ(lines[1].rfind("已把数据表 shop.orders 的文件复制到：" + Path("mysql/table-copy-"), 0),
            0u)
      << lines[1];
  EXPECT_EQ(lines[2], "修复数据表 shop.orders：OK");
  EXPECT_EQ(lines[3], "检查数据表 shop.orders：OK");
  const std::string copied = lines[1].substr(lines[1].find("：") + 3);
  EXPECT_EQ(ReadOrEmpty(copied + "orders.MYD"), "rows");
  EXPECT_EQ(ReadOrEmpty(copied + "orders.MYI"), "index");
  EXPECT_FALSE(FileExists(copied + "orders_old.MYD"));
  EXPECT_NE(ui.panel.find("无法先复制数据表 shop.items 的文件"), std::string::npos) << ui.panel;
  EXPECT_EQ(ui.panel.find("修复数据表 shop.items"), std::string::npos) << ui.panel;
  // The original files stay where they were.
  EXPECT_EQ(ReadText("mysql/data/shop/orders.MYD"), "rows");
}

TEST_F(DbLastRun, DecliningTheOfferRunsNoStatement) {
  StageFault("db_crashed_tables", "", "shop.orders");
  ui.answers = {false};
  ASSERT_TRUE(StartServicesAndAwaitReady(*rt).serving) << ui.panel;
  ASSERT_EQ(ui.questions.size(), 1u);
  EXPECT_EQ(ui.panel.find("检查数据表"), std::string::npos) << ui.panel;
  for (const auto& command : CommandLog()) EXPECT_EQ(command.find("mysql.exe"), std::string::npos);
}

}  // namespace db_last_run_test
}  // namespace qx::test
