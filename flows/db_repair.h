#pragma once
// The guided repair of a database server that no longer starts. It never
// makes things worse: it refuses unless the service is stopped, its process
// gone and the drive can hold a second copy of the data folder; it copies
// the data folder and checks the copy before it touches anything; what it
// takes away it moves into that copy, never deletes. Then one step per cause
// the server's own log shows, the least invasive first, each followed by a
// start; the first step after which the server starts ends the ladder, and
// the service is started normally.
#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "base/runtime.h"
#include "flows/db_repair_server.h"
#include "flows/db_rescue_dump.h"

namespace qx {

struct RepairOptions {
  StepLimits limits;  // its `cut` (Stop, Exit) also ends the copy and the ladder
  // The free space on the data folder's drive; FreeBytesOnDrive unless set.
  std::function<std::optional<uint64_t>(const std::string& folder)> freeBytes;
  RescueDumper dump = DumpForRescue;
  bool ask = true;  // ask the user before the copy
};

enum class RepairResult {
  kRefused,      // a precondition failed; nothing changed
  kDeclined,     // the user said no; nothing changed
  kRepaired,     // the server starts again (possibly it needed nothing)
  kRescued,      // InnoDB's data was dumped; the data folder wants a fresh start
  kNotRepaired,  // no step brought it up; the copy holds the data as it was
  kEnded,        // Stop or Exit ended it between steps
};

RepairResult RepairDatabase(Runtime& rt, const RepairOptions& options = {});

// "YYYYMMDD-HHMMSS" of a local time, as the copy's and the rescue's names use.
std::string FolderStamp(const LocalDateTime& t);

}  // namespace qx
