#pragma once
// The runner's own state: what it learnt about the world and must remember
// across runs of the program, kept apart from config.user.json (what the user
// chose). One small "key=value" file in the runner folder, written whole and
// atomically; a file that is missing, unreadable or garbled reads as nothing
// learnt, never as an error.
#include <string>

#include "base/runtime.h"

namespace qx {

// "runner_state.ini" in the runner folder.
std::string RunnerStatePath(const Records& records);

struct DatabaseStopNote {
  bool known = false;   // a stop was seen and judged at all
  bool clean = true;    // its run ended with the server's shutdown line
  bool checked = true;  // a start has looked at it since
  std::string when;     // the local time of the stop, "YYYY-MM-DD HH:MM:SS"
};

DatabaseStopNote ReadDatabaseStopNote(const Records& records);

// Whether the database's last stop ended its run cleanly; true when no stop
// was judged yet.
bool DatabaseStopWasClean(const Records& records);
// Notes the judged stop (unchecked); throws FileError when the file cannot be written.
void SetDatabaseStopWasClean(const Records& records, bool clean, const std::string& when);
// A start has looked at the noted stop; a file that cannot be written is left
// for the next start to look again. Never throws.
void MarkDatabaseStopChecked(const Records& records);

}  // namespace qx
