// Database dumps, retention and restore against the stand-in world: the
// stack's own dump tool and client behind the Windows names, the password in
// an option file only, and a dump folder listed only once it is complete.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "config/layout.h"
#include "config/user_settings.h"
#include "flows/db_commands.h"
#include "flows/db_dump.h"
#include "flows/db_password.h"
#include "flows/db_retention.h"
#include "flows/sequences.h"
#include "winsim_fixture.h"

namespace qx::test {
namespace {

namespace fs = std::filesystem;

// Quotes, a backslash, "#" (an option file's comment sign) and CJK.
const char kPassword[] = "a'b\"c\\d #e 密码";

// Drives dumps and restores end to end, mostly by running qxctl as a child process and, where a
// test needs the panel text or a cut callback, by calling the dump functions in process. SetUp
// seeds a simulated server holding two databases and starts it with the password already in the
// config. Tests then damage, drop or restore data and compare three views: the dumps that
// ListDumps accepts, the raw folders in the dump root, and the server's state file. Comparing the
// first two exposes unfinished leftovers. Tests that go through Qxctl() exist only when QX_QXCTL
// is defined.
class DbDump : public WinsimTest {
 protected:
  WinsimOptions Options() const override {
    WinsimOptions o;
#ifdef QX_QXCTL
    // Qxctl() starts root + "qxctl", so the built program has to be named here for the tests that
    // call it.
    o.programs = {QX_QXCTL};
#endif
    return o;
  }
  void SetUp() override {
    WinsimTest::SetUp();
    // A fatal assertion in the base SetUp only returns from that function, so without this check
    // the lines below would go on with a half-built world.
    if (HasFatalFailure()) return;
    // Tests lean on these details: the Aria table "visits" triggers the engine notice, the two
    // tables of "shop" give the count in the restore output, and the tea character marks row data
    // that must survive the round trip.
    std::ofstream(stateDir + "/mysql_databases.json") << R"({
      "shop": {"items": {"engine": "InnoDB", "rows": [["茶", "0x00ff"]]},
               "visits": {"engine": "Aria"}},
      "blog": {"posts": {"engine": "InnoDB"}}})";
    std::ofstream(stateDir + "/mysql_initial_password") << kPassword;
    LoadConfig(*rt);
    ResolveLayout(*rt);
    // The password goes into the config before the services start, and MyConfigFile is read only
    // after LoadConfig and ResolveLayout have worked on the records.
    ASSERT_TRUE(UpdateMySqlPassword(*rt, rt->records().product.MyConfigFile, kPassword));
    ASSERT_TRUE(StartServices(*rt)) << ui.panel;
    dumps = DumpRoot(*rt);
  }

  // Puts the program and its root in front, so callers pass only flags and the command:
  // {"db-dump"} runs as qxctl --root <root> db-dump.
  ToolRun Qxctl(std::vector<std::string> args) {
    args.insert(args.begin(), {root + "qxctl", "--root", root});
    return RunTool(args);
  }

  // Keeps the order of ListDumps, which the tests rely on being oldest first: index 1 is the dump
  // made after index 0.
  std::vector<std::string> DumpNames() const {
    std::vector<std::string> names;
    for (const auto& d : ListDumps(dumps)) names.push_back(d.name);
    return names;
  }
  // Every folder in the dump root, complete or not.
  std::vector<std::string> Folders() const {
    std::vector<std::string> names;
    // The dump root may not exist before the first dump, and directory_iterator throws on a
    // missing path.
    if (fs::exists(dumps))
      for (const auto& e : fs::directory_iterator(dumps)) names.push_back(e.path().filename());
    // Directory order is unspecified; sorting lets the result be compared directly with
    // DumpNames().
    std::sort(names.begin(), names.end());
    return names;
  }
  std::string ServerState() const {
    std::ifstream in(stateDir + "/mysql_server.json");
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // DROP DATABASE on the simulated server.
  void DropDatabase(const std::string& name) {
    // Edits the state file directly instead of going through the client. Deleting a database that
    // is not there raises KeyError in Python, so the exit code check below catches a wrong name.
    ToolRun run = RunTool({"python3", "-c",
                           "import json,sys; p=sys.argv[1]; d=json.load(open(p)); "
                           "del d['databases'][sys.argv[2]]; json.dump(d, open(p,'w'))",
                           stateDir + "/mysql_server.json", name});
    ASSERT_EQ(run.exitCode, 0) << run.err;
  }
  // Looks for the last two characters of the password only, since quoting or escaping the ASCII
  // part could hide a match on the whole. It also checks that no qxlogin- file is left in the
  // runner folder; rfind with position 0 is a prefix test.
  void NoPasswordLeft() {
    for (const auto& line : CommandLog()) EXPECT_EQ(line.find("密码"), std::string::npos) << line;
    for (const auto& e : fs::directory_iterator(root + "runner"))
      EXPECT_NE(e.path().filename().string().rfind("qxlogin-", 0), 0u) << e.path();
  }

  // Ends in a separator: tests append folder names to it directly.
  std::string dumps;
};

#ifdef QX_QXCTL
TEST_F(DbDump, DumpDropRestoreBringsTheDatabaseBack) {
  ToolRun dump = Qxctl({"db-dump"});
  ASSERT_EQ(dump.exitCode, 0) << dump.out << dump.err;
  EXPECT_NE(dump.out.find("Aria/MyISAM"), std::string::npos) << dump.out;
  ASSERT_EQ(DumpNames().size(), 1u);
  // Copied out before the restore, because the restore adds a second dump to the list.
  const DumpInfo first = ListDumps(dumps)[0];
  std::vector<std::string> files;
  for (const auto& f : first.files) files.push_back(f.file + (f.users ? " users" : ""));
  // Databases come in name order, not in the seed's order, and the file that carries the users
  // comes last.
  EXPECT_EQ(files, (std::vector<std::string>{"blog.sql", "shop.sql", "mysql.sql users"}));
  EXPECT_EQ(VerifyDump(first.folder), std::nullopt);
  EXPECT_EQ(Folders(), DumpNames()) << "nothing but complete dumps";
  NoPasswordLeft();
  // Each run of the tool: the option file first, the password nowhere else.
  for (const auto& line : CommandLog()) {
    if (line.find("--result-file") != std::string::npos) {
      EXPECT_EQ(line.find("mariadb-dump.exe --defaults-extra-file="), 0u) << line;
    }
  }

  DropDatabase("shop");
  // Proves the drop took effect, so that finding the row again below can only be the restore's
  // work.
  ASSERT_EQ(ServerState().find("\"shop\""), std::string::npos);
  ToolRun restore = Qxctl({"--yes", "db-restore", first.folder});
  EXPECT_EQ(restore.exitCode, 0) << restore.out << restore.err;
  EXPECT_NE(ServerState().find("茶"), std::string::npos);
  EXPECT_NE(restore.out.find("shop：2 张表"), std::string::npos) << restore.out;
  // The state before the restore was dumped first, and lacks shop.
  ASSERT_EQ(DumpNames().size(), 2u);
  // Index 1 is the newer dump, the one the restore took of the state without shop.
  const DumpInfo before = ListDumps(dumps)[1];
  for (const auto& f : before.files) EXPECT_NE(f.database, "shop");
  NoPasswordLeft();
}

TEST_F(DbDump, RestoreOfOneDatabaseLeavesTheOthers) {
  ASSERT_EQ(Qxctl({"db-dump"}).exitCode, 0);
  const std::string folder = ListDumps(dumps)[0].folder;
  // Both databases are dropped although one is restored: shop staying absent shows that the name
  // argument limits the restore.
  DropDatabase("shop");
  DropDatabase("blog");
  ToolRun restore = Qxctl({"--yes", "db-restore", folder, "blog"});
  EXPECT_EQ(restore.exitCode, 0) << restore.out << restore.err;
  EXPECT_NE(ServerState().find("\"blog\""), std::string::npos);
  EXPECT_EQ(ServerState().find("\"shop\""), std::string::npos);

  ToolRun unknown = Qxctl({"--yes", "db-restore", folder, "nosuch"});
  EXPECT_EQ(unknown.exitCode, 1);
  EXPECT_NE(unknown.out.find("nosuch"), std::string::npos) << unknown.out;
}

TEST_F(DbDump, RestoreAnsweredNoChangesNothing) {
  ASSERT_EQ(Qxctl({"db-dump"}).exitCode, 0);
  DropDatabase("shop");
  // Taken after the drop, which rewrites the whole file, so any later difference comes from the
  // restore.
  const std::string state = ServerState();
  // No --yes here, so the restore goes unconfirmed and must exit with 1.
  ToolRun restore = Qxctl({"db-restore", ListDumps(dumps)[0].folder});
  EXPECT_EQ(restore.exitCode, 1);
  EXPECT_EQ(ServerState(), state);
  EXPECT_EQ(DumpNames().size(), 1u) << "no dump of the current state either";
}

// Each damage is refused before anything changes: no dump of the current
// state is made and the server's data stays as it was.
TEST_F(DbDump, DamagedDumpsAreRefusedBeforeAnythingChanges) {
  ASSERT_EQ(Qxctl({"db-dump"}).exitCode, 0);
  const std::string good = ListDumps(dumps)[0].folder;
  struct Case {
    const char* name;
    std::function<void(const std::string&)> damage;
    // Part of the message expected for this damage, so that a refusal for some other reason fails
    // the case.
    const char* said;
  };
  auto edit = [](const std::string& path, auto change) {
    std::ifstream in(path);
    std::string text((std::istreambuf_iterator<char>(in)), {});
    in.close();
    change(text);
    std::ofstream(path, std::ios::trunc) << text;
  };
  const std::vector<Case> cases = {
      {"no manifest", [](const std::string& d) { fs::remove(d + "/manifest.json"); },
       "manifest.json: missing"},
      {"a manifest that is no JSON",
       [](const std::string& d) { std::ofstream(d + "/manifest.json") << "{\"files\": ["; },
       "not a manifest"},
      {"a changed byte (the manifest lies)",
       [&](const std::string& d) {
         // Overwrites one byte of a multi-byte character, so the length stays equal and only the
         // hash can tell the difference.
         edit(d + "/shop.sql", [](std::string& t) { t[t.find("茶")] = 'X'; });
       },
       "SHA-256 differs"},
      {"no completion line, manifest made to match",
       [&](const std::string& d) {
         // Erases from the marker to the end of the file, which makes it shorter than the size the
         // manifest records.
         edit(d + "/blog.sql", [](std::string& t) { t.erase(t.find("-- Dump completed")); });
         // The manifest's bytes and hash now lie the other way: the size differs.
       },
       "bytes, the manifest says"},
      {"a manifest naming a file outside the dump",
       [&](const std::string& d) {
         // The 10 counts the name with both quotes: 8 characters plus 2.
         edit(d + "/manifest.json",
              [](std::string& t) { t.replace(t.find("\"blog.sql\""), 10, "\"../../x.sql\""); });
       },
       "not a file of this dump"},
  };
  const std::string state = ServerState();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string copy = root + "damaged";
    // Each case starts from a fresh copy, so damages do not add up and the good dump stays intact.
    fs::remove_all(copy);
    fs::copy(good, copy, fs::copy_options::recursive);
    c.damage(copy);
    ToolRun restore = Qxctl({"--yes", "db-restore", copy});
    EXPECT_EQ(restore.exitCode, 1);
    EXPECT_NE(restore.out.find(c.said), std::string::npos) << restore.out;
    EXPECT_EQ(ServerState(), state);
    EXPECT_EQ(DumpNames().size(), 1u);
  }
}

TEST_F(DbDump, AMissingToolOrAServerThatIsNotThereIsSaidAndLeavesNothing) {
  StageFault("mysql_unreachable");
  StageFault("dump_fails");  // the tool cannot connect either
  ToolRun noServer = Qxctl({"db-dump"});
  EXPECT_EQ(noServer.exitCode, 1);
  EXPECT_NE(noServer.out.find("ERROR 2003"), std::string::npos) << noServer.out;
  EXPECT_TRUE(Folders().empty());
  // Both faults are cleared so that the second failure can only come from the missing programs.
  ClearFault("mysql_unreachable");
  ClearFault("dump_fails");

  // Either program is enough for a dump, so both have to go.
  fs::remove(root + "mysql/bin/mariadb-dump.exe");
  fs::remove(root + "mysql/bin/mysqldump.exe");
  ToolRun noTool = Qxctl({"db-dump"});
  EXPECT_EQ(noTool.exitCode, 1);
  EXPECT_NE(noTool.out.find("mariadb-dump.exe (or mysqldump.exe)"), std::string::npos)
      << noTool.out;
  EXPECT_TRUE(Folders().empty());
}

TEST_F(DbDump, MysqldumpWithoutSystemUsersDumpsTheMysqlDatabase) {
  fs::remove(root + "mysql/bin/mariadb-dump.exe");
  ToolRun dump = Qxctl({"db-dump"});
  ASSERT_EQ(dump.exitCode, 0) << dump.out << dump.err;
  const DumpInfo info = ListDumps(dumps).at(0);
  bool mysqlDatabase = false;
  // Without the --system option the users travel as a plain dump of the mysql database, which must
  // still be flagged as the users file.
  for (const auto& f : info.files) mysqlDatabase |= f.database == "mysql" && f.users;
  EXPECT_TRUE(mysqlDatabase);
  for (const auto& line : CommandLog()) EXPECT_EQ(line.find("--system"), std::string::npos) << line;
}
#endif  // QX_QXCTL

TEST_F(DbDump, RetentionKeepsTheNewestSevenAndAFailedDumpRemovesNothing) {
  // Another run's unfinished dump: never counted, never removed.
  fs::create_directories(dumps + "20000101-000000.partial");
  // Nine dumps against a limit of seven: the two oldest are removed, and the .partial folder takes
  // none of the seven places.
  for (int i = 0; i < 9; ++i) ASSERT_TRUE(DatabaseDumpCommand(*rt)) << ui.panel;
  std::vector<std::string> names = DumpNames();
  ASSERT_EQ(names.size(), 7u) << ui.panel;
  EXPECT_NE(ui.panel.find("按保留规则删除了旧备份"), std::string::npos);

  StageFault("dump_fails", "");
  EXPECT_FALSE(DatabaseDumpCommand(*rt));
  EXPECT_EQ(DumpNames(), names);
  std::vector<std::string> expected = names;
  expected.insert(expected.begin(), "20000101-000000.partial");
  // Seven dumps plus the earlier .partial folder make eight; a ninth would be a leftover of the
  // failed run.
  EXPECT_EQ(Folders().size(), expected.size()) << "the failed dump left no folder";
}

TEST_F(DbDump, ACutDumpLeavesNoFolder) {
  int asked = 0;
  const DumpOutcome out =
      DumpAllDatabases(*rt, {{dbPort, ""}, dumps + "20261218-120000"}, [&] { return ++asked > 1; });
  EXPECT_FALSE(out.ok);
  EXPECT_TRUE(out.cut);
  EXPECT_TRUE(Folders().empty());
}

TEST_F(DbDump, ATruncatedDumpIsNotRenamed) {
  StageFault("dump_incomplete", "");
  // The last argument is an empty cut callback, so the run can fail only through the missing
  // completion line.
  const DumpOutcome out = DumpAllDatabases(*rt, {{dbPort, ""}, dumps + "20261218-120000"}, {});
  EXPECT_FALSE(out.ok);
  EXPECT_NE(out.message.find("-- Dump completed"), std::string::npos) << out.message;
  EXPECT_TRUE(Folders().empty());
}

}  // namespace
}  // namespace qx::test
