// The runner's own state file: what a stop of the database learnt, kept for
// the next start and the support report, whatever the file holds.
#include "config/runner_state.h"

#include <gtest/gtest.h>

#include "platform/files.h"
#include "support/config_fixture.h"

namespace qx::test {
namespace runner_state_test {

class RunnerStateTest : public ConfigTest {
 protected:
  // The path comes from these records, so RunnerLocation must be set before any test asks for the
  // file or its notes.
  RunnerStateTest() { rt.records().os.RunnerLocation = dir.Runner(); }
  std::string Path() const { return RunnerStatePath(rt.records()); }
};

TEST_F(RunnerStateTest, AStopIsNotedCheckedOnceAndKeptAcrossReads) {
  // Absence reads as unknown, yet DatabaseStopWasClean answers true: with no note the stop counts
  // as clean.
  EXPECT_FALSE(ReadDatabaseStopNote(rt.records()).known);
  EXPECT_TRUE(DatabaseStopWasClean(rt.records()));
  // Nothing noted: nothing to mark, no file made.
  MarkDatabaseStopChecked(rt.records());
  EXPECT_FALSE(PathExists(Path()));

  SetDatabaseStopWasClean(rt.records(), false, "2026-12-18 11:53:32");
  DatabaseStopNote note = ReadDatabaseStopNote(rt.records());
  EXPECT_TRUE(note.known);
  EXPECT_FALSE(note.clean);
  EXPECT_FALSE(note.checked);
  EXPECT_EQ(note.when, "2026-12-18 11:53:32");
  EXPECT_FALSE(DatabaseStopWasClean(rt.records()));

  // Marking adds only the check; the verdict stays unclean.
  MarkDatabaseStopChecked(rt.records());
  note = ReadDatabaseStopNote(rt.records());
  EXPECT_TRUE(note.checked);
  EXPECT_FALSE(note.clean);

  // A newer stop starts unchecked again, so a mark does not carry over to it.
  SetDatabaseStopWasClean(rt.records(), true, "2026-12-18 12:00:00");
  EXPECT_TRUE(DatabaseStopWasClean(rt.records()));
  EXPECT_FALSE(ReadDatabaseStopNote(rt.records()).checked);
}

TEST_F(RunnerStateTest, KeysOfOthersStayAndAGarbledFileReadsAsNothingLearnt) {
  struct Case {
    const char* what;
    std::string text;
    bool known;
  } cases[] = {
      {"garbled", "\x01\x02 not a state file \xff", false},
      {"a value that is no verdict", "DatabaseStopClean=maybe\r\n", false},
      {"a line break smuggled into a time", "DatabaseStopClean=0\nDatabaseStopTime=a\r\n", true},
      {"another key", "SomethingElse=1\r\n", false},
  };
  // Each round replaces the whole file. The last text, SomethingElse=1, stays in place for the
  // checks after the loop.
  for (const auto& c : cases) {
    WriteFileAtomic(Path(), c.text);
    EXPECT_EQ(ReadDatabaseStopNote(rt.records()).known, c.known) << c.what;
  }
  // The time tries to add a second DatabaseStopClean line. Written as it stands, it could turn the
  // verdict from 0 to 1, so clean must still read false.
  SetDatabaseStopWasClean(rt.records(), false, "t\r\nDatabaseStopClean=1");
  EXPECT_FALSE(ReadDatabaseStopNote(rt.records()).clean);
  EXPECT_NE(ReadOrEmpty(Path()).find("SomethingElse=1\r\n"), std::string::npos);
}

TEST_F(RunnerStateTest, AFolderInItsPlaceIsNoStateAndRefusesTheWrite) {
  // MakeDirs puts a directory where the file belongs: reading it yields nothing known, while the
  // setter throws FileError, which its callers have to expect.
  ASSERT_TRUE(MakeDirs(Path()));
  EXPECT_FALSE(ReadDatabaseStopNote(rt.records()).known);
  EXPECT_THROW(SetDatabaseStopWasClean(rt.records(), false, "t"), FileError);
  MarkDatabaseStopChecked(rt.records());  // never throws
}

}  // namespace runner_state_test
}  // namespace qx::test
