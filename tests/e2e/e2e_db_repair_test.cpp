// The database repair on Debian's real mariadbd and aria_chk: each damage is
// made for real on the installation's own data folder, the failed start
// names the repair, and qxctl db-repair brings the server back with the data
// it held, after a checked copy.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "e2e_support.h"
#include "winsim_fixture.h"

namespace qx::test {
namespace {

namespace fs = std::filesystem;

class E2eDbRepair : public WinsimTest {
 protected:
  WinsimOptions Options() const override { return RealStack(); }

  void SetUp() override {
    for (const char* p : {"/usr/sbin/mariadbd", "/usr/bin/mariadb", "/usr/bin/aria_chk",
                          "/usr/sbin/apache2", "/usr/bin/htpasswd"}) {
      if (!Executable(p)) GTEST_SKIP() << p << " is not installed (scripts/deps.sh demo)";
    }
    WinsimTest::SetUp();
  }

  ToolRun Qxctl(const std::string& command) {
    return RunTool({root + "qxctl", "--root", root, "--yes", command});
  }

  // The client on the server's own socket, as root.
  ToolRun Sql(const std::string& sql, const std::string& password = "") {
    std::vector<std::string> argv = {
        "mariadb",     "--no-defaults", "--socket=" + root + "mysql/mysqld.sock",
        "--user=root", "--batch",       "--skip-column-names"};
    if (!password.empty()) argv.push_back("--password=" + password);
    argv.insert(argv.end(), {"-e", sql});
    return RunTool(argv);
  }

  // Sets a [mysqld] option in the installation's my.ini template.
  void SetDbOption(const std::string& line) {
    const std::string tmpl = "runner/res/linux/my.ini";
    std::string text = ReadText(tmpl);
    const size_t at = text.find("[mysqld]");
    ASSERT_NE(at, std::string::npos);
    text.insert(text.find('\n', at) + 1, line + "\r\n");
    WriteText(tmpl, text);
  }

  // A start, a few rows in an Aria and an InnoDB table, a stop.
  void StartFillStop(const std::string& extraSql = "") {
    ToolRun start = Qxctl("start");
    ASSERT_EQ(start.exitCode, 0) << start.out << start.err;
    ToolRun fill =
        Sql("CREATE DATABASE shop; "
            "CREATE TABLE shop.notes (id INT PRIMARY KEY, v VARCHAR(20)) ENGINE=Aria; "
            "INSERT INTO shop.notes VALUES (1,'一'),(2,'two'); "
            "CREATE TABLE shop.orders (id INT PRIMARY KEY, total INT) ENGINE=InnoDB; "
            "INSERT INTO shop.orders VALUES (1,10),(2,20),(3,30); " +
            extraSql);
    ASSERT_EQ(fill.exitCode, 0) << fill.err;
    ToolRun stop = Qxctl("stop");
    ASSERT_EQ(stop.exitCode, 0) << stop.out << stop.err;
  }

  std::string Rows(const std::string& password = "") {
    ToolRun r = Sql("SELECT id, v FROM shop.notes ORDER BY id; SELECT SUM(total) FROM shop.orders",
                    password);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return r.out;
  }

  // The damage stops the start, and the advice names the repair; the stop
  // after it leaves the service stopped, as the repair wants it.
  void ExpectStartFailsWith(const std::string& advice, const std::string& serverWords = "") {
    ToolRun failed = Qxctl("start");
    EXPECT_EQ(failed.exitCode, 1);
    EXPECT_NE(failed.out.find(advice), std::string::npos) << failed.out;
    EXPECT_NE(failed.out.find(serverWords), std::string::npos) << failed.out;
    ASSERT_EQ(Qxctl("stop").exitCode, 0);
  }

  std::string TheCopy() {
    std::string found;
    for (const auto& e : fs::directory_iterator(root + "mysql"))
      if (e.path().filename().string().rfind("data-copy-", 0) == 0) found = e.path().string();
    return found;
  }
};

constexpr char kRowsBefore[] = "1\t一\n2\ttwo\n60\n";

TEST_F(E2eDbRepair, ATruncatedAriaControlFileIsRepairedWithItsDataKept) {
  ASSERT_NO_FATAL_FAILURE(StartFillStop());
  fs::resize_file(Path("mysql/data/aria_log_control"), 20);

  ToolRun failed = Qxctl("start");
  EXPECT_EQ(failed.exitCode, 1);
  EXPECT_NE(failed.out.find("Size of control file is smaller than expected"), std::string::npos)
      << failed.out;
  EXPECT_NE(
      failed.out.find("建议：数据表或日志文件已损坏，需要恢复。请用“工具”菜单中的“修复数据库…”"),
      std::string::npos)
      << failed.out;
  ASSERT_EQ(Qxctl("stop").exitCode, 0);

  ToolRun repair = Qxctl("db-repair");
  EXPECT_EQ(repair.exitCode, 0) << repair.out << repair.err;
  EXPECT_NE(repair.out.find("副本已核对"), std::string::npos) << repair.out;
  EXPECT_NE(repair.out.find("aria_chk 已处理"), std::string::npos) << repair.out;
  EXPECT_NE(repair.out.find("修复完成"), std::string::npos) << repair.out;
  const std::string copy = TheCopy();
  ASSERT_FALSE(copy.empty());
  // The damaged control file and the log sit in the copy, 20 bytes as the damage left it.
  EXPECT_EQ(fs::file_size(copy + "/moved-aside/aria_log_control"), 20u);
  EXPECT_TRUE(fs::exists(copy + "/moved-aside/aria_log.00000001"));
  EXPECT_EQ(fs::file_size(copy + "/aria_log_control"), 20u);
  EXPECT_EQ(Rows(), kRowsBefore);
}

TEST_F(E2eDbRepair, AZeroedAriaLogPageIsRepaired) {
  ASSERT_NO_FATAL_FAILURE(StartFillStop());
  // Rows that only the Aria log holds, a hard end, and the log's last page zeroed.
  ASSERT_EQ(Qxctl("start").exitCode, 0);
  ASSERT_EQ(Sql("INSERT INTO shop.notes VALUES (3,'three')").exitCode, 0);
  const std::string pid = ReadText("mysql/mysqld.pid");
  ASSERT_EQ(RunTool({"kill", "-9", pid.substr(0, pid.find_first_of("\r\n"))}).exitCode, 0);
  ASSERT_EQ(Qxctl("stop").exitCode, 0);
  const std::string log = Path("mysql/data/aria_log.00000001");
  std::string bytes = ReadText("mysql/data/aria_log.00000001");
  ASSERT_GT(bytes.size(), 8192u);
  size_t last = 0;
  for (size_t page = 0; page < bytes.size(); page += 8192)
    if (bytes.find_first_not_of('\0', page) < page + 8192) last = page;
  std::fstream file(log, std::ios::in | std::ios::out | std::ios::binary);
  file.seekp(static_cast<std::streamoff>(last));
  const std::string zeroes(8192, '\0');
  file.write(zeroes.data(), static_cast<std::streamsize>(zeroes.size()));
  file.close();
  ASSERT_NO_FATAL_FAILURE(ExpectStartFailsWith("建议：数据表或日志文件已损坏，需要恢复。",
                                               "Aria engine: log initialization failed"));

  ToolRun repair = Qxctl("db-repair");
  EXPECT_EQ(repair.exitCode, 0) << repair.out << repair.err;
  // The control file was sound: only the log went aside.
  EXPECT_TRUE(fs::exists(TheCopy() + "/moved-aside/aria_log.00000001"));
  EXPECT_FALSE(fs::exists(TheCopy() + "/moved-aside/aria_log_control"));
  // What the clean stop left is there; the row only the zeroed log held may not be.
  ToolRun rows =
      Sql("SELECT id, v FROM shop.notes WHERE id < 3 ORDER BY id; "
          "SELECT SUM(total) FROM shop.orders");
  EXPECT_EQ(rows.out, kRowsBefore) << rows.err;
}

TEST_F(E2eDbRepair, ACrashedPrivilegeTableIsRepairedAndRootLogsInWithItsPassword) {
  // Aria mends a crashed table as it opens it unless told not to; MySQL's
  // MyISAM tables, and Aria with this setting, leave it crashed.
  ASSERT_NO_FATAL_FAILURE(SetDbOption("aria_recover_options = OFF"));
  const std::string password = "p w#\"'\\你";
  ASSERT_NO_FATAL_FAILURE(StartFillStop(
      "SET PASSWORD FOR root@localhost = PASSWORD('p w#\"\\'\\\\你'); FLUSH PRIVILEGES;"));
  // The table's header marks it crashed, as a write cut short leaves it.
  {
    std::fstream index(Path("mysql/data/mysql/global_priv.MAI"),
                       std::ios::in | std::ios::out | std::ios::binary);
    ASSERT_TRUE(index);
    index.seekg(27);
    char state = 0;
    index.read(&state, 1);
    index.seekp(27);
    state = static_cast<char>(state | 2);
    index.write(&state, 1);
  }
  ASSERT_NO_FATAL_FAILURE(ExpectStartFailsWith("mysql 系统表 ./mysql/global_priv 已损坏"));

  ToolRun repair = Qxctl("db-repair");
  EXPECT_EQ(repair.exitCode, 0) << repair.out << repair.err;
  EXPECT_NE(repair.out.find("mysql.global_priv\trepair\tstatus\tOK"), std::string::npos)
      << repair.out;
  EXPECT_EQ(Rows(password), kRowsBefore);
  EXPECT_NE(Sql("SELECT 1", "").exitCode, 0) << "root logs in without its password";
}

TEST_F(E2eDbRepair, DamagedInnodbIsRescuedIntoADumpAtTheFirstLevelThatStarts) {
  // The accounts mariadb-install-db made for the host's name cannot be shown
  // by a server that resolves no names (skip-name-resolve), which the users'
  // dump asks for: they go first.
  ASSERT_NO_FATAL_FAILURE(StartFillStop(
      "DELETE FROM mysql.global_priv WHERE Host NOT IN ('localhost','127.0.0.1','::1'); "
      "FLUSH PRIVILEGES;"));
  // A committed row and the statistics it changed live in the redo log only
  // when the server is ended hard; then the statistics' page the log must be
  // applied to is damaged. The data stays readable once InnoDB leaves the
  // damaged page alone (innodb_force_recovery=1).
  ASSERT_EQ(Qxctl("start").exitCode, 0);
  ASSERT_EQ(Sql("INSERT INTO shop.orders VALUES (4,40); ANALYZE TABLE shop.orders").exitCode, 0);
  RunTool({"sleep", "1"});
  const std::string pid = ReadText("mysql/mysqld.pid");
  ASSERT_FALSE(pid.empty());
  ASSERT_EQ(RunTool({"kill", "-9", pid.substr(0, pid.find_first_of("\r\n"))}).exitCode, 0);
  ASSERT_EQ(Qxctl("stop").exitCode, 0);
  {
    std::fstream ibd(Path("mysql/data/mysql/innodb_table_stats.ibd"),
                     std::ios::in | std::ios::out | std::ios::binary);
    ASSERT_TRUE(ibd);
    ibd.seekp(3 * 16384 + 200);
    const std::string garbage(200, '\x5a');
    ibd.write(garbage.data(), static_cast<std::streamsize>(garbage.size()));
  }
  ASSERT_NO_FATAL_FAILURE(ExpectStartFailsWith("建议：InnoDB 的数据或日志文件已损坏"));

  ToolRun repair = Qxctl("db-repair");
  EXPECT_NE(repair.out.find("innodb_force_recovery=1"), std::string::npos) << repair.out;
  EXPECT_EQ(repair.out.find("innodb_force_recovery=2"), std::string::npos) << repair.out;
  std::string rescue;
  for (const auto& e : fs::directory_iterator(root + "mysql"))
    if (e.path().filename().string().rfind("rescue-", 0) == 0) rescue = e.path().string();
  ASSERT_FALSE(rescue.empty()) << repair.out;
  EXPECT_NE(repair.out.find("qxctl db-restore " + rescue), std::string::npos) << repair.out;
  EXPECT_TRUE(fs::exists(rescue + "/manifest.json"));
  std::ifstream shop(rescue + "/shop.sql");
  const std::string dumped((std::istreambuf_iterator<char>(shop)),
                           std::istreambuf_iterator<char>());
  // Every committed row, the last one from the redo log alone.
  for (const char* row : {"(1,10)", "(2,20)", "(3,30)", "(4,40)", "(1,'一')", "(2,'two')"})
    EXPECT_NE(dumped.find(row), std::string::npos) << row << "\n" << dumped.substr(0, 3000);
  // The recovery level lived on the step's command line only.
  EXPECT_EQ(ReadText("mysql/my.ini").find("innodb_force_recovery"), std::string::npos);
  EXPECT_EQ(ReadText("runner/res/linux/my.ini").find("innodb_force_recovery"), std::string::npos);
}

}  // namespace
}  // namespace qx::test
