// qxctl's site commands against the stand-in world: backup, init-scripts and
// db-password (the new password on standard input, never on the command line).
#include <gtest/gtest.h>

#include <algorithm>

#include "config/layout.h"
#include "config/user_settings.h"
#include "flows/db_password.h"
#include "flows/sequences.h"
#include "winsim_fixture.h"

namespace qx::test {
namespace {

#ifdef QX_QXCTL

// Runs qxctl as a separate process on the same installation that the test drives in its own
// process through rt. The services are started through rt, a qxctl command then works on them, and
// the outcome is read from its exit code and output and from what rt and the files show
// afterwards. A change made by qxctl must therefore reach the installation itself to be seen here.
class SiteQxctl : public WinsimTest {
 protected:
  WinsimOptions Options() const override {
    WinsimOptions o;
    o.programs = {QX_QXCTL};
    return o;
  }
  void SetUp() override {
    WinsimTest::SetUp();
    if (HasFatalFailure()) return;
    if (RunTool({root + "qxctl", "--help"}).out.find("db-password") == std::string::npos)
      GTEST_SKIP() << "this qxctl has no site commands yet";
    // This fixture does not build on the laid-out one, so configuration and layout are prepared
    // here before the services start.
    LoadConfig(*rt);
    ResolveLayout(*rt);
    ASSERT_TRUE(StartServices(*rt)) << ui.panel;
  }
  ToolRun Qxctl(std::vector<std::string> args, const std::string& input = "") {
    args.insert(args.begin(), {root + "qxctl", "--root", root});
    return RunTool(args, input);
  }
};

TEST_F(SiteQxctl, DbPasswordReadsTheNewPasswordFromStandardInput) {
  const std::string pw = "New Pass'1 \"x\" \\y";
  // The newline ends the input and is not part of the password: the value read back below is pw
  // without it.
  ToolRun run = Qxctl({"db-password"}, pw + "\n");
  EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
  EXPECT_EQ(GetMySqlPassword(*rt), pw);
  for (const auto& line : CommandLog()) EXPECT_EQ(line.find(pw), std::string::npos) << line;

  run = Qxctl({"db-password"}, pw + "\n");  // the same again: nothing to do
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.err.find("nothing was changed"), std::string::npos) << run.err;

  run = Qxctl({"db-password"}, "");
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.err.find("standard input"), std::string::npos) << run.err;
}

TEST_F(SiteQxctl, CheckWeakOffersAndTakesTheSuggestionOnlyWithYes) {
  // Without --yes the offer is answered No, which still counts as success and leaves the password
  // empty.
  ToolRun run = Qxctl({"db-password", "--check-weak"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.out.find("-> No"), std::string::npos) << run.out;
  EXPECT_EQ(GetMySqlPassword(*rt), "");

  run = Qxctl({"--yes", "db-password", "--check-weak"});
  EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
  const std::string now = GetMySqlPassword(*rt);
  EXPECT_EQ(now.size(), 11u);
  // The suggestion is generated, so the test reads the stored password and looks for that same
  // text in the offer.
  EXPECT_NE(run.out.find(now + " -> Yes"), std::string::npos) << run.out;

  // The password is no longer weak, so even --yes must not replace it a second time.
  run = Qxctl({"--yes", "db-password", "--check-weak"});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(GetMySqlPassword(*rt), now);
}

TEST_F(SiteQxctl, BackupAndInitScripts) {
  ToolRun run = Qxctl({"--yes", "backup"});
  EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
  EXPECT_NE(run.out.find("Database 备份成功。  Files 备份成功。"), std::string::npos) << run.out;
  // The folder window may be logged only after qxctl has ended, so wait for an entry; back() on an
  // empty list would be undefined.
  ASSERT_TRUE(Eventually([&] { return ExplorerLog().empty(); }, false));
  const auto opened = ExplorerLog();
  EXPECT_NE(opened.back().find(root + "quorix/backup/"), std::string::npos) << opened.back();

  run = Qxctl({"init-scripts"});
  EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
  EXPECT_NE(ReadText("quorix/bin/address.txt").find("/quorix/"), std::string::npos);

  // The backup needs running services, so the same command must now fail with exit code 1 and give
  // the reason.
  ASSERT_TRUE(StopServices(*rt));
  run = Qxctl({"backup"});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.err.find("备份失败，因为服务没有运行"), std::string::npos) << run.err;
}

#endif  // QX_QXCTL

}  // namespace
}  // namespace qx::test
