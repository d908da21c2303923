/*
 * Keeps the note about the database's last stop in a small key=value file. SetDatabaseStopWasClean
 * records a stop as unchecked, ReadDatabaseStopNote reports it, and MarkDatabaseStopChecked later
 * flips the flag. Both writers read the whole file, change their keys and write it back. Nothing
 * is cached between calls, so the file is the one shared state.
 */
#include "config/runner_state.h"

#include <exception>
#include <map>

#include "base/ascii_text.h"
#include "platform/files.h"

namespace qx {

namespace {

// Far above anything the file holds; a larger one is someone else's.
constexpr size_t kStateFileLimit = 64 * 1024;

using StateValues = std::map<std::string, std::string>;

StateValues ReadValues(const std::string& path) {
  StateValues values;
  const RegularFileRead read = ReadRegularFile(path, kStateFileLimit);
  // No values at all is the answer for a file that is missing, too large or otherwise not read.
  if (read.outcome != ReadOutcome::kRead) return values;
  for (const std::string& line : SplitLines(read.bytes)) {
    const size_t eq = line.find('=');
    // A line that holds "=" is not empty, so front() is valid once the first test has passed.
    if (eq == std::string::npos || line.front() == '#' || line.front() == '[') continue;
    // The split is at the first "=", so a value may contain more of them; of duplicate keys the
    // last one wins.
    values[std::string(TrimBlanks(line.substr(0, eq)))] =
        std::string(TrimBlanks(line.substr(eq + 1)));
  }
  return values;
}

// Values are ours (words, digits, a time stamp): a line break in one would
// start another key, so none is written.
std::string OneLine(std::string s) {
  for (char& c : s)
    if (c == '\r' || c == '\n') c = ' ';
  return s;
}

void WriteValues(const std::string& path, const StateValues& values) {
  std::string text = "# The control panel's own state; not for editing.\r\n";
  for (const auto& [key, value] : values) text += key + "=" + OneLine(value) + "\r\n";
  WriteFileAtomic(path, text);
}

const char kStopClean[] = "DatabaseStopClean";
const char kStopChecked[] = "DatabaseStopChecked";
const char kStopTime[] = "DatabaseStopTime";

}  // namespace

std::string RunnerStatePath(const Records& records) {
  return records.os.RunnerLocation + "runner_state.ini";
}

DatabaseStopNote ReadDatabaseStopNote(const Records& records) {
  const StateValues values = ReadValues(RunnerStatePath(records));
  DatabaseStopNote note;
  const auto clean = values.find(kStopClean);
  // Anything but "0" or "1" counts as no note, and the defaults go back: not known, clean and
  // checked.
  if (clean == values.end() || (clean->second != "0" && clean->second != "1")) return note;
  note.known = true;
  note.clean = clean->second == "1";
  const auto checked = values.find(kStopChecked);
  // A missing flag counts as checked; "0" is the one value that leaves the stop open.
  note.checked = checked == values.end() || checked->second != "0";
  const auto when = values.find(kStopTime);
  if (when != values.end()) note.when = when->second;
  return note;
}

bool DatabaseStopWasClean(const Records& records) {
  return ReadDatabaseStopNote(records).clean;
}

void SetDatabaseStopWasClean(const Records& records, bool clean, const std::string& when) {
  const std::string path = RunnerStatePath(records);
  // Read first because WriteValues replaces the file: keys not set here would otherwise be lost.
  StateValues values = ReadValues(path);
  values[kStopClean] = clean ? "1" : "0";
  values[kStopChecked] = "0";
  values[kStopTime] = when;
  WriteValues(path, values);
}

void MarkDatabaseStopChecked(const Records& records) {
  try {
    const std::string path = RunnerStatePath(records);
    StateValues values = ReadValues(path);
    // With no stop noted there is nothing to mark, and one already marked needs no second write.
    if (values.find(kStopClean) == values.end() || values[kStopChecked] == "1") return;
    values[kStopChecked] = "1";
    WriteValues(path, values);
  } catch (const std::exception&) {
  }
}

}  // namespace qx
