// The support report's "Database" section.
#include "flows/db_report_section.h"

#include <gtest/gtest.h>

#include "config/runner_state.h"
#include "fakes/fake_platform.h"
#include "fakes/fake_ui.h"
#include "flows/support_report.h"
#include "support/install_folder.h"

namespace qx::test {
namespace db_report_section_test {

class DbReportSection : public ::testing::Test {
 protected:
  DbReportSection() {
    platform.programPath = dir.Program();
    dir.LayOut(rt);
    dir.MakeFolders(rt);
    // Location is joined to the names below without a separator, so it has to end in a slash. It
    // is read after LayOut has been given rt.
    const std::string L = rt.records().os.Location;
    // The log-error value is relative, so the section has to join it to datadir: the log that the
    // tests write is mysql/data/mysql_error.log, not a file beside my.ini.
    dir.Put("mysql/my.ini",
            "[mysqld]\ndatadir=\"" + L + "mysql/data\"\nlog-error=\"mysql_error.log\"\n");
    rt.records().mysql.ConfigFile = L + "mysql/my.ini";
  }
  // Ends each line with a newline, the last one too, so that an expected text ending in a newline
  // also pins where its line stops.
  std::string Section(bool quote = true) {
    std::string text;
    for (const auto& line : DatabaseReportLines(rt, quote)) text += line + "\n";
    return text;
  }

  InstallFolder dir;
  FakePlatform platform;
  FakeUi ui;
  Runtime rt{platform, ui};
};

TEST_F(DbReportSection, TellsTheStopTheRunItsRecoveryAndCrashedTables) {
  SetDatabaseStopWasClean(rt.records(), false, "2026-12-15 11:00:00");
  // The Starting line opens the current run and no shutdown line follows, so the run counts as
  // running or cut off, with 11:30:02 as its last time. Both the crashed-table error and the
  // Checking table warning add a table. './shop/orders' becomes shop.orders, while the name with
  // the encoded character @0020 stays as logged.
  dir.Put("mysql/data/mysql_error.log",
          "2026-12-15 11:30:00 0 [Note] Starting MariaDB 10.11.6-MariaDB as process 7\n"
          "2026-12-15 11:30:01 0 [Note] mariadbd: Aria engine: recovery done\n"
          "2026-12-15 11:30:02 4 [ERROR] mariadbd: Table './shop/orders' is marked as crashed "
          "and should be repaired\n"
          "2026-12-15 11:30:02 4 [Warning] Checking table:   './shop/a@0020b'\n");
  const std::string text = Section();
  EXPECT_NE(text.find("last stop: NOT clean (no shutdown line of the server's own), at "
                      "2026-12-15 11:00:00\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("current run: running, or ended without a shutdown line; last line at "
                      "2026-12-15 11:30:02\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("recovery lines of this run: 1\n  2026-12-15 11:30:01 0 [Note] mariadbd: "
                      "Aria engine: recovery done\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("crashed tables named in this run: shop.orders, ./shop/a@0020b\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("newest dump: none\n"), std::string::npos) << text;

  // Without the known secrets nothing of the server's words is quoted.
  const std::string unquoted = Section(false);
  EXPECT_EQ(unquoted.find("Aria engine"), std::string::npos) << unquoted;
  EXPECT_EQ(unquoted.find("a@0020b"), std::string::npos) << unquoted;
}

// Only a complete dump (final name, a manifest that matches its files) is
// named; one still being written is not, however new.
TEST_F(DbReportSection, NamesTheNewestCompleteDumpAndItsAge) {
  const std::string sql = "-- Dump completed on 2026-12-14 10:00:00\n";
  const std::string manifest =
      R"({"format":1,"time":"2026-12-14 10:00:00","serverVersion":"10.11.6",)"
      R"("files":[{"database":"shop","file":"shop.sql","bytes":)" +
      std::to_string(sql.size()) + R"(,"sha256":")" + std::string(64, 'a') + R"(","tables":1}]})";
  dir.Put("mysql/dumps/20261214-100000/shop.sql", sql);
  dir.Put("mysql/dumps/20261214-100000/manifest.json", manifest);
  // Newer by name than the finished dump, so it would win if its ending did not rule it out.
  dir.Put("mysql/dumps/20261215-110000.partial/shop.sql", sql);
  // Makes the dump 26 hours old. The expected text stops at the bracket, as the wording of ages
  // has its own test.
  platform.now = LocalDateTime{2026, 12, 15, 12, 0, 0, 0};
  const std::string text = Section();
  EXPECT_NE(text.find("newest dump: "), std::string::npos) << text;
  EXPECT_NE(text.find("20261214-100000, made 2026-12-14 10:00:00 ("), std::string::npos) << text;
  EXPECT_EQ(text.find("partial"), std::string::npos) << text;
}

TEST_F(DbReportSection, TheReportCarriesTheSection) {
  const std::string report = BuildSupportReport(rt, {});
  const size_t at = report.find("\n== Database ==\nlast stop: not seen by the control panel yet\n");
  EXPECT_NE(at, std::string::npos) << report;
  // Searching on from at makes sure that this line stands below the Database heading.
  EXPECT_NE(report.find("current run: (no lines in ", at), std::string::npos) << report;
}

TEST(DbReportAge, AgesReadAsAPersonSaysThem) {
  // Two units at most are shown: 08:00 on the 12th to 12:00 on the 15th is 3 d 4 h. Days are the
  // largest unit, so a year is 365 d, and a time after now gives words instead of a negative
  // number.
  const LocalDateTime now{2026, 12, 15, 12, 0, 0, 0};
  struct Case {
    LocalDateTime then;
    const char* age;
  } cases[] = {
      {{2026, 12, 15, 12, 0, 0, 0}, "0 min"},     {{2026, 12, 15, 11, 20, 0, 0}, "40 min"},
      {{2026, 12, 15, 9, 55, 0, 0}, "2 h 5 min"}, {{2026, 12, 12, 8, 0, 0, 0}, "3 d 4 h"},
      {{2025, 12, 15, 12, 0, 0, 0}, "365 d 0 h"}, {{2026, 12, 15, 13, 0, 0, 0}, "in the future"},
  };
  for (const auto& c : cases) EXPECT_EQ(AgeText(c.then, now), c.age) << c.age;
}

}  // namespace db_report_section_test
}  // namespace qx::test
