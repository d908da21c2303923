// The database repair against the stand-in world: the simulated server
// started directly reads its damage from the data folder's files, aria_chk.exe
// records its runs. Waits are real here: the steps watch a real process.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <thread>

#include "config/layout.h"
#include "config/user_settings.h"
#include "flows/db_repair.h"
#include "platform/data_folder.h"
#include "platform/files.h"
#include "platform/real_platform.h"
#include "winsim_fixture.h"

namespace qx::test {
namespace {

namespace fs = std::filesystem;

// Runs RepairDatabase against a small data folder and checks its result, the copy it keeps, the
// commands it ran and the panel text. Since the steps watch a live process, the repair gets its
// own Runtime on a platform with real clocks, of which only the program path is replaced to point
// into the test's root. SetUp writes a healthy folder of eight files and shortens the time limits;
// each test then damages one file whose text tells the simulated server how to fail. Helpers
// compare whole folder trees and count logged commands, so a step that should not have run shows
// up as well.
class RealTimePlatform : public RealPlatform {
 public:
  std::string ProgramPath() override { return programPath; }
  std::string programPath;
};

class DbRepairTest : public WinsimTest {
 protected:
  void SetUp() override {
    WinsimTest::SetUp();
    if (HasFatalFailure()) return;
    // Must be set before LoadConfig and ResolveLayout run on the new runtime, so that they work
    // from the test's root.
    clock.programPath = platform.programPath;
    own = std::make_unique<Runtime>(clock, ui);
    FillOsPaths();
    // The OS paths are taken over from the fixture's runtime before the layout of this one is
    // resolved.
    own->records().os = rt->records().os;
    LoadConfig(*own);
    ResolveLayout(*own);
    // The paths matter to later tests: the pid file is the one a refusal case writes, and my.ini
    // is the file the counted server starts name.
    WriteText("mysql/my.ini", "[mysqld]\r\nport=" + std::to_string(dbPort) + "\r\ndatadir=" + root +
                                  "mysql/data\r\nlog-error=" + root +
                                  "mysql/error.log\r\npid-file=" + root + "mysql/mysqld.pid\r\n");
    RegisterService("mysqlqx", MysqlBinaryPath());
    // A small data folder as MariaDB lays it out.
    for (const auto& [file, text] :
         std::map<std::string, std::string>{{"aria_log_control", "control"},
                                            {"aria_log.00000001", "log one"},
                                            {"ibdata1", "system tablespace"},
                                            {"mysql/global_priv.MAI", "index"},
                                            {"mysql/global_priv.MAD", "rows"},
                                            {"shop/orders.MAI", "index"},
                                            {"shop/orders.MAD", "rows"},
                                            {"shop/items.ibd", "innodb rows"}})
      WriteText("mysql/data/" + file, text);
    // No question is asked, so the tests need no prepared answers.
    options.ask = false;
    options.limits.pollMs = 20;
    // How long a silent server is waited for: one test shortens it to reach the stuck verdict
    // sooner, another raises it to a minute so that only the cut can end the wait.
    options.limits.quietMs = 3000;
    options.limits.readyMs = 20000;
    options.limits.stopMs = 5000;
  }
  void TearDown() override {
    // The runtime goes before the base class takes down the world it works on.
    own.reset();
    WinsimTest::TearDown();
  }

  // Looks only at direct children of the mysql folder. Their order is unspecified, so tests check
  // that there is exactly one before using the first.
  std::vector<std::string> Copies() const {
    std::vector<std::string> found;
    for (const auto& e : fs::directory_iterator(root + "mysql"))
      if (e.path().filename().string().rfind("data-copy-", 0) == 0) found.push_back(e.path());
    return found;
  }
  // Maps each path relative to the folder to its content, so two trees compare with a single ==.
  // Only regular files are read: opening the FIFO of a refusal case would block. Directory links
  // are not followed, so linked data is listed once, under its real folder.
  std::map<std::string, std::string> Tree(const std::string& folder) const {
    std::map<std::string, std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(folder))
      if (e.is_regular_file())
        files[fs::relative(e.path(), folder).string()] =
            ReadText(fs::relative(e.path(), root).string());
    return files;
  }
  // Counts the log lines that begin with the text; rfind with position 0 tests the prefix, and the
  // bool adds 0 or 1.
  size_t CountCommands(const std::string& start) const {
    size_t n = 0;
    for (const std::string& line : CommandLog()) n += line.rfind(start, 0) == 0;
    return n;
  }

  // Declared before the runtime that uses it, so it is destroyed after it.
  RealTimePlatform clock;
  std::unique_ptr<Runtime> own;
  RepairOptions options;
};

TEST_F(DbRepairTest, DamagedAriaControlFileIsMendedAfterACheckedCopy) {
  WriteText("mysql/data/aria_log_control", "damaged: shorter than expected");
  // Taken after the damage is written: the copy has to hold the folder as the repair found it,
  // damaged file included.
  const std::map<std::string, std::string> before = Tree(root + "mysql/data");

  EXPECT_EQ(RepairDatabase(*own, options), RepairResult::kRepaired) << ui.panel;

  const std::vector<std::string> copies = Copies();
  ASSERT_EQ(copies.size(), 1u) << ui.panel;
  // Not const, because operator[] below may insert: a missing file then reads as an empty string
  // and fails its comparison.
  std::map<std::string, std::string> copied = Tree(copies[0]);
  // What was taken away sits in the copy's moved-aside folder.
  EXPECT_EQ(copied["moved-aside/aria_log_control"], "damaged: shorter than expected");
  EXPECT_EQ(copied["moved-aside/aria_log.00000001"], "log one");
  copied.erase("moved-aside/aria_log_control");
  copied.erase("moved-aside/aria_log.00000001");
  // With the two moved-aside entries erased, what remains must equal the folder before the repair,
  // which shows that the copy was complete before anything was taken away.
  EXPECT_EQ(copied, before);
  EXPECT_FALSE(PathExists(Path("mysql/data/aria_log_control")));
  EXPECT_FALSE(PathExists(Path("mysql/data/aria_log.00000001")));
  EXPECT_EQ(ReadText("mysql/data/shop/orders.MAD"), "rows");
  // aria_chk ran on each Aria table, with the stack's own program.
  EXPECT_EQ(CountCommands("aria_chk.exe "), 2u);
  EXPECT_EQ(ServiceState("mysqlqx"), "RUNNING");
  EXPECT_NE(ui.panel.find("副本已核对：8 个文件"), std::string::npos) << ui.panel;
  EXPECT_NE(ui.panel.find("Size of control file is smaller than expected"), std::string::npos);
  EXPECT_NE(ui.panel.find("修复完成"), std::string::npos) << ui.panel;
}

TEST_F(DbRepairTest, AServerStuckInRecoveryIsEndedAndNamed) {
  WriteText("mysql/data/aria_log.00000001", "stuck: a zeroed page");
  options.limits.quietMs = 1500;
  EXPECT_EQ(RepairDatabase(*own, options), RepairResult::kRepaired) << ui.panel;
  EXPECT_NE(ui.panel.find("stuck in recovery"), std::string::npos) << ui.panel;
  // The control file was not the damaged one: it stays.
  EXPECT_EQ(ReadText("mysql/data/aria_log_control"), "control");
  ASSERT_EQ(Copies().size(), 1u);
  // ReadText takes paths relative to the root, while Copies() returns full ones.
  EXPECT_EQ(ReadText(fs::relative(Copies()[0], root).string() + "/moved-aside/aria_log.00000001"),
            "stuck: a zeroed page");
}

TEST_F(DbRepairTest, StopOrExitEndsItBetweenStepsWithTheCopyKept) {
  WriteText("mysql/data/aria_log.00000001", "stuck: a zeroed page");
  options.limits.quietMs = 60000;
  std::atomic<bool> cut{false};
  // The repair gets a pointer to the flag, so the flag must outlive the call; it is atomic because
  // another thread sets it.
  options.limits.cut = &cut;
  std::thread stop([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    cut = true;
  });
  const auto begun = std::chrono::steady_clock::now();
  const RepairResult result = RepairDatabase(*own, options);
  // Joined before the checks, since destroying a thread that is still joinable ends the whole
  // process.
  stop.join();
  EXPECT_EQ(result, RepairResult::kEnded) << ui.panel;
  // The cut comes after 1.5 seconds and the quiet limit is 60, so finishing within 20 shows that
  // the flag ended the wait, not the limit.
  EXPECT_LT(std::chrono::steady_clock::now() - begun, std::chrono::seconds(20));
  EXPECT_NE(ui.panel.find("修复已中止"), std::string::npos) << ui.panel;
  // Nothing was taken away, and the service was not started.
  EXPECT_EQ(ReadText("mysql/data/aria_log.00000001"), "stuck: a zeroed page");
  EXPECT_EQ(CountCommands("aria_chk.exe"), 0u);
  EXPECT_EQ(Copies().size(), 1u);
  EXPECT_NE(ServiceState("mysqlqx"), "RUNNING");
}

TEST_F(DbRepairTest, DamagedTcLogIsMovedAsideAndRolledBack) {
  WriteText("mysql/data/tc.log", "damaged magic");
  EXPECT_EQ(RepairDatabase(*own, options), RepairResult::kRepaired) << ui.panel;
  EXPECT_FALSE(PathExists(Path("mysql/data/tc.log")));
  // A prefix count: it takes in server starts with any further options after these, and the loop
  // below looks for the rollback option among all commands.
  EXPECT_EQ(CountCommands("mysqld.exe --defaults-file=" + root + "mysql/my.ini --skip-networking"),
            3u)
      << ui.panel;
  bool rolledBack = false;
  for (const std::string& line : CommandLog())
    rolledBack = rolledBack || line.find("--tc-heuristic-recover=ROLLBACK") != std::string::npos;
  EXPECT_TRUE(rolledBack);
  EXPECT_EQ(CountCommands("aria_chk.exe"), 0u) << "a step for another cause ran";
}

TEST_F(DbRepairTest, DamagedInnodbIsRescuedAtTheFirstLevelThatStarts) {
  // The number is the first recovery level at which the simulated server starts, so levels 1 and 2
  // fail and 3 succeeds.
  WriteText("mysql/data/ibdata1", "damaged 3");
  std::vector<std::string> dumpedTo;
  // Replaces the real dump: it records the target folder and reports success with one database, so
  // the test covers the search for a level and not the dumping itself.
  options.dump = [&](Runtime&, const std::string& socket, const std::string& folder,
                     const std::function<bool()>&) {
    EXPECT_EQ(socket, root + "mysql/repair.sock");
    dumpedTo.push_back(folder);
    return RescueDumpResult{true, {"shop"}, {}};
  };
  EXPECT_EQ(RepairDatabase(*own, options), RepairResult::kRescued) << ui.panel;
  ASSERT_EQ(dumpedTo.size(), 1u);
  EXPECT_EQ(dumpedTo[0].rfind(root + "mysql/rescue-", 0), 0u) << dumpedTo[0];
  std::vector<std::string> levels;
  for (const std::string& line : CommandLog()) {
    const size_t at = line.find("--innodb-force-recovery=");
    // The option text up to and including "=" is 24 characters long, so this picks the single
    // digit after it.
    if (at != std::string::npos) levels.push_back(line.substr(at + 24, 1));
  }
  EXPECT_EQ(levels, (std::vector<std::string>{"1", "2", "3"}));
  // The result is a rescue, not a repair, so the panel must give the restore command with the very
  // folder that was dumped to.
  EXPECT_NE(ui.panel.find("qxctl db-restore " + dumpedTo[0]), std::string::npos) << ui.panel;
  // The setting lived on the command line alone.
  EXPECT_EQ(ReadText("mysql/my.ini").find("innodb"), std::string::npos);
}

TEST_F(DbRepairTest, InnodbBeyondLevelFourIsLeftAlone) {
  // Needs level 5, so none of the levels up to 4 starts the server and the dump callback must stay
  // uncalled.
  WriteText("mysql/data/ibdata1", "damaged 5");
  options.dump = [](Runtime&, const std::string&, const std::string&,
                    const std::function<bool()>&) -> RescueDumpResult {
    ADD_FAILURE() << "nothing started, nothing to dump";
    return {};
  };
  EXPECT_EQ(RepairDatabase(*own, options), RepairResult::kNotRepaired) << ui.panel;
  for (const std::string& line : CommandLog()) {
    EXPECT_EQ(line.find("--innodb-force-recovery=5"), std::string::npos);
    EXPECT_EQ(line.find("--innodb-force-recovery=6"), std::string::npos);
  }
}

// Each refusal changes nothing: no copy, the data folder as it was.
TEST_F(DbRepairTest, RefusalsChangeNothing) {
  // The damage stays in place for all cases, so a refusal cannot be explained by there being
  // nothing to repair.
  WriteText("mysql/data/aria_log_control", "damaged");
  struct Case {
    const char* name;
    std::function<void()> stage;
    std::function<void()> undo;
    const char* says;
  };
  const std::string data = root + "mysql/data";
  // The pid case writes this test's own process id, which is sure to be alive. In the space case
  // the seeded files hold 7+7+17+5+4+5+4+11 = 60 bytes, so 65 free bytes would fit a bare copy;
  // the refusal shows that a margin is wanted on top.
  const Case cases[] = {
      {"the service runs",
       [&] {
         ASSERT_EQ(RunTool({"net", "start", "mysqlqx"}).exitCode, 0);
       },
       [&] {
         RunTool({"net", "stop", "mysqlqx"});
       },
       "数据库服务仍在运行"},
      {"a process of the server lives on",
       [&] { WriteText("mysql/mysqld.pid", std::to_string(::getpid()) + "\n"); },
       [&] { ::unlink((root + "mysql/mysqld.pid").c_str()); }, "数据库服务仍在运行"},
      {"too little free space",
       [&] { options.freeBytes = [](const std::string&) { return std::optional<uint64_t>(65); }; },
       [&] { options.freeBytes = nullptr; }, "磁盘剩余空间不足"},
      {"a FIFO in the data folder",
       [&] { ASSERT_EQ(::mkfifo((data + "/shop/pipe").c_str(), 0600), 0); },
       [&] { ::unlink((data + "/shop/pipe").c_str()); }, "既不是文件也不是文件夹"},
      {"the data folder is a link",
       [&] {
         fs::rename(data, root + "mysql/elsewhere");
         fs::create_directory_symlink(root + "mysql/elsewhere", data);
       },
       [&] {
         // Removes the link itself, not the folder it points to, which is then moved back into its
         // place.
         fs::remove(data);
         fs::rename(root + "mysql/elsewhere", data);
       },
       "是一个链接"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case expects the same closing sentence, so text left from an earlier case would
    // satisfy the check.
    ui.panel.clear();
    c.stage();
    // Taken after staging, so the staged change is part of the expected state. It covers the whole
    // mysql folder, so a changed my.ini or a stray copy would show too.
    const std::map<std::string, std::string> before = Tree(root + "mysql");
    EXPECT_EQ(RepairDatabase(*own, options), RepairResult::kRefused) << ui.panel;
    EXPECT_NE(ui.panel.find(c.says), std::string::npos) << ui.panel;
    EXPECT_NE(ui.panel.find("没有做任何更改"), std::string::npos) << ui.panel;
    EXPECT_EQ(Tree(root + "mysql"), before);
    EXPECT_TRUE(Copies().empty());
    EXPECT_EQ(CountCommands("aria_chk.exe"), 0u);
    // Takes the obstacle away again, so the next case is refused for its own reason and not for
    // this one.
    c.undo();
  }
}

}  // namespace
}  // namespace qx::test
