#pragma once
// The support report's "Database" section: how the database server's last
// stop and its current run went, what it recovered and named crashed, and the
// newest dump. The report writes the heading and masks and cuts every line.
#include <optional>
#include <string>
#include <vector>

#include "base/runtime.h"
#include "platform/platform.h"

namespace qx {

// A complete dump, as the report names it.
struct ReportDump {
  std::string folder;
  LocalDateTime time;
};

// The newest complete dump of the dump root, or none. Never throws.
std::optional<ReportDump> NewestDumpForReport(Runtime& rt);

// The section's lines; quote: whether the server's own lines may be quoted
// (not when the known secrets could not all be read).
std::vector<std::string> DatabaseReportLines(Runtime& rt, bool quote);

// "3 d 4 h", "2 h 5 min", "40 min", "0 min": the age of something made at
// `then`, seen at `now`; "in the future" when the clock says so.
std::string AgeText(const LocalDateTime& then, const LocalDateTime& now);

}  // namespace qx
