// Database dumps and restore on Debian's real mariadbd and mariadb-dump behind
// the stand-in names, driven through qxctl: what a dump must bring back, a
// password the option file must carry whole and no command line may show,
// and a panel killed half-way through a dump.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "e2e_support.h"
#include "flows/db_dump.h"
#include "winsim_fixture.h"

extern char** environ;

namespace qx::test {
namespace {

namespace fs = std::filesystem;

// Quotes, a backslash, "#" (an option file's comment sign) and CJK.
const std::string kPassword = "q'u\"o\\te #密码";

class E2eDbDump : public WinsimTest {
 protected:
  WinsimOptions Options() const override { return RealStack(); }

  void SetUp() override {
    for (const char* p :
         {"/usr/sbin/mariadbd", "/usr/bin/mariadb", "/usr/bin/mariadb-dump", "/usr/sbin/apache2"}) {
      if (!Executable(p)) GTEST_SKIP() << p << " is not installed (scripts/deps.sh demo)";
    }
    WinsimTest::SetUp();
    if (HasFatalFailure() || IsSkipped()) return;
    ToolRun start = Qxctl({"--yes", "start"});
    ASSERT_EQ(start.exitCode, 0) << start.out << start.err;
    ToolRun change = Qxctl({"--yes", "db-password"}, kPassword + "\n");
    ASSERT_EQ(change.exitCode, 0) << change.out << change.err;
    dumps = root + "mysql/dumps/";
  }

  void TearDown() override {
    if (!IsSkipped()) Qxctl({"--yes", "stop"});
    WinsimTest::TearDown();
  }

  ToolRun Qxctl(std::vector<std::string> args, const std::string& input = "") {
    args.insert(args.begin(), {root + "qxctl", "--root", root});
    return RunTool(args, input);
  }

  // The test's own client, with the password in a file of its own.
  ToolRun Sql(const std::string& sql) {
    const std::string cnf = root + "test-client.cnf";
    std::ofstream(cnf) << "[client]\npassword=\"q'u\\\"o\\\\te #密码\"\n";
    return RunTool({"mariadb", "--defaults-file=" + cnf, "--protocol=TCP", "--host=127.0.0.1",
                    "--port=" + std::to_string(dbPort), "--user=root", "--batch",
                    "--skip-column-names", "--default-character-set=utf8mb4", "-e", sql});
  }

  // Runs qxctl while another thread reads every process's command line.
  ToolRun QxctlWatchingCommandLines(std::vector<std::string> args, int& seen, std::string& leaked) {
    std::atomic<bool> done{false};
    seen = 0;
    std::thread watcher([&] {
      while (!done) {
        std::error_code ec;
        for (const auto& e : fs::directory_iterator("/proc", ec)) {
          // A process may end while it is read: what was read is enough.
          const int fd = ::open((e.path() / "cmdline").c_str(), O_RDONLY);
          if (fd < 0) continue;
          std::string line;
          char buf[4096];
          for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) line.append(buf, n);
          ::close(fd);
          if (line.find("mariadb") != std::string::npos || line.find("mysql") != std::string::npos)
            ++seen;
          if (line.find("密码") != std::string::npos || line.find("q'u") != std::string::npos)
            leaked = line;
        }
      }
    });
    ToolRun run = Qxctl(std::move(args));
    done = true;
    watcher.join();
    return run;
  }

  std::string dumps;
};

TEST_F(E2eDbDump, DumpDropRestoreBringsEverythingBack) {
  ToolRun seed =
      Sql("CREATE DATABASE shop CHARACTER SET utf8mb4;"
          "CREATE TABLE shop.items (id INT PRIMARY KEY, name VARCHAR(50), pic BLOB) ENGINE=InnoDB;"
          "CREATE TABLE shop.log (n INT) ENGINE=InnoDB;"
          "CREATE TRIGGER shop.items_ai AFTER INSERT ON shop.items FOR EACH ROW "
          "  INSERT INTO shop.log VALUES (NEW.id);"
          "INSERT INTO shop.items VALUES (1, '茶叶', 0x00FF0A27225C), (2, '咖啡', NULL);"
          "CREATE PROCEDURE shop.count_items() SELECT COUNT(*) FROM shop.items;"
          "CREATE EVENT shop.nightly ON SCHEDULE EVERY 1 DAY DO DELETE FROM shop.log;"
          "CREATE USER 'clerk'@'localhost' IDENTIFIED BY 'pw';"
          "GRANT SELECT, INSERT ON shop.* TO 'clerk'@'localhost';");
  ASSERT_EQ(seed.exitCode, 0) << seed.err;

  int seen = 0;
  std::string leaked;
  ToolRun dump = QxctlWatchingCommandLines({"db-dump"}, seen, leaked);
  ASSERT_EQ(dump.exitCode, 0) << dump.out << dump.err;
  EXPECT_GT(seen, 0) << "the watcher saw the tools run";
  EXPECT_EQ(leaked, "") << "a command line held the password";
  const std::vector<DumpInfo> made = ListDumps(dumps);
  ASSERT_EQ(made.size(), 1u);
  EXPECT_EQ(VerifyDump(made[0].folder), std::nullopt);

  ASSERT_EQ(Sql("DROP DATABASE shop; DROP USER 'clerk'@'localhost';").exitCode, 0);
  ToolRun restore =
      QxctlWatchingCommandLines({"--yes", "db-restore", made[0].folder}, seen, leaked);
  EXPECT_EQ(restore.exitCode, 0) << restore.out << restore.err;
  EXPECT_EQ(leaked, "");

  EXPECT_EQ(Sql("SELECT id, name, HEX(pic) FROM shop.items ORDER BY id").out,
            "1\t茶叶\t00FF0A27225C\n2\t咖啡\tNULL\n");
  EXPECT_EQ(Sql("SELECT TRIGGER_NAME FROM information_schema.TRIGGERS "
                "WHERE TRIGGER_SCHEMA='shop'")
                .out,
            "items_ai\n");
  EXPECT_EQ(Sql("SELECT ROUTINE_NAME FROM information_schema.ROUTINES "
                "WHERE ROUTINE_SCHEMA='shop'")
                .out,
            "count_items\n");
  EXPECT_EQ(Sql("SELECT EVENT_NAME FROM information_schema.EVENTS WHERE EVENT_SCHEMA='shop'").out,
            "nightly\n");
  EXPECT_NE(Sql("SHOW GRANTS FOR 'clerk'@'localhost'").out.find("GRANT SELECT, INSERT ON `shop`.*"),
            std::string::npos);
  // The trigger works after the restore (two rows it wrote before the dump,
  // one now), and root still logs in with its password.
  EXPECT_EQ(Sql("INSERT INTO shop.items VALUES (3, 'x', NULL); SELECT COUNT(*) FROM shop.log").out,
            "3\n");
  // The state before the restore was dumped first.
  EXPECT_EQ(ListDumps(dumps).size(), 2u);
  for (const auto& e : fs::directory_iterator(root + "runner"))
    EXPECT_NE(e.path().filename().string().rfind("qxlogin-", 0), 0u) << e.path();
}

TEST_F(E2eDbDump, APanelKilledDuringADumpLeavesTheOlderDumpsAndListsNoPartial) {
  ASSERT_EQ(Sql("CREATE DATABASE big; CREATE TABLE big.t (n INT, s TEXT) ENGINE=InnoDB;"
                "INSERT INTO big.t SELECT seq, REPEAT('x', 200) FROM big.seq_1_to_300000;")
                .exitCode,
            0);
  ASSERT_EQ(Qxctl({"db-dump"}).exitCode, 0);
  const std::vector<DumpInfo> older = ListDumps(dumps);
  ASSERT_EQ(older.size(), 1u);

  // qxctl of its own, killed once its unfinished folder is there.
  const std::string qxctl = root + "qxctl";
  std::vector<std::string> args = {qxctl, "--root", root, "db-dump"};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, qxctl.c_str(), nullptr, nullptr, argv.data(), environ), 0);
  bool partialSeen = false;
  for (int i = 0; i < 3000 && !partialSeen; ++i) {
    for (const auto& e : fs::directory_iterator(dumps))
      partialSeen |= e.path().extension() == ".partial";
    if (!partialSeen) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_TRUE(partialSeen);
  ::kill(pid, SIGKILL);
  int status = 0;
  ::waitpid(pid, &status, 0);
  std::this_thread::sleep_for(std::chrono::seconds(2));  // the orphaned tool may still write

  std::vector<DumpInfo> after = ListDumps(dumps);
  ASSERT_EQ(after.size(), 1u);
  EXPECT_EQ(after[0].name, older[0].name);
  EXPECT_EQ(VerifyDump(after[0].folder), std::nullopt);

  // The next dump works beside the unfinished folder and leaves it alone.
  ToolRun next = Qxctl({"db-dump"});
  EXPECT_EQ(next.exitCode, 0) << next.out << next.err;
  EXPECT_EQ(ListDumps(dumps).size(), 2u);
  size_t partials = 0;
  for (const auto& e : fs::directory_iterator(dumps))
    partials += e.path().extension() == ".partial";
  EXPECT_EQ(partials, 1u);
}

}  // namespace
}  // namespace qx::test
