/*
 * Gathers the report's database lines from three sources: the noted last stop, the error log's
 * latest run and the newest dump. DatabaseReportLines asks them in that order, and each leaves at
 * least one line even when it has nothing to tell, so a gap shows as words. The log's run is read
 * once, and both its end and its start findings come from that one list.
 */
#include "flows/db_report_section.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "config/date_time_days.h"
#include "config/runner_state.h"
#include "flows/db_dump.h"
#include "flows/db_last_run.h"
#include "services/db_run_log.h"

namespace qx {

namespace {

// The server's own lines quoted at most: a start that recovered says so in a few.
constexpr size_t kRecoveryLinesShown = 10;

// An empty list gives an empty text, so the caller puts its own "none" in place.
std::string CommaList(const std::vector<std::string>& parts) {
  std::string out;
  for (const auto& part : parts) out += (out.empty() ? "" : ", ") + part;
  return out;
}

std::string LastStop(const Runtime& rt) {
  const DatabaseStopNote note = ReadDatabaseStopNote(rt.records());
  // An unknown note returns before `clean` is looked at, so it is not reported as an unclean stop.
  if (!note.known) return "not seen by the control panel yet";
  std::string text = note.clean ? "clean" : "NOT clean (no shutdown line of the server's own)";
  if (!note.when.empty()) text += ", at " + note.when;
  return text;
}

}  // namespace

std::optional<ReportDump> NewestDumpForReport(Runtime& rt) {
  try {
    const std::optional<DumpInfo> dump = NewestDump(rt);
    if (!dump) return std::nullopt;
    return ReportDump{dump->folder, dump->time};
  } catch (const std::exception&) {
    // A dump root the report cannot read names no dump: the report goes on.
    return std::nullopt;
  }
}

std::string AgeText(const LocalDateTime& then, const LocalDateTime& now) {
  const double days = DateTimeToDays(now) - DateTimeToDays(then);
  // One minute of tolerance: a time 30 seconds ahead passes here, is raised to 0 below and reads
  // "0 min".
  if (days < -1.0 / 1440) return "in the future";
  // Rounded to whole minutes before the split, so the parts agree: 59.6 minutes becomes 60 and
  // reads "1 h 0 min", not "60 min". 4560 minutes split into d = 3 and h = 76 % 24 = 4, giving "3
  // d 4 h".
  const long minutes = std::lround(std::max(days, 0.0) * 1440);
  const long d = minutes / 1440, h = (minutes / 60) % 24, m = minutes % 60;
  if (d > 0) return std::to_string(d) + " d " + std::to_string(h) + " h";
  if (h > 0) return std::to_string(h) + " h " + std::to_string(m) + " min";
  return std::to_string(m) + " min";
}

std::vector<std::string> DatabaseReportLines(Runtime& rt, bool quote) {
  std::vector<std::string> lines;
  lines.push_back("last stop: " + LastStop(rt));
  const std::string log = DatabaseErrorLog(rt);
  if (log.empty()) {
    lines.push_back("current run: (the error log cannot be told from the configuration)");
  } else {
    const std::vector<std::string> run = LastRunLines(log);
    const DbRunEnd end = ReadRunEnd(run);
    if (!end.seen) {
      lines.push_back("current run: (no lines in " + log + ")");
    } else {
      lines.push_back(std::string("current run: ") +
                      (end.clean ? "ended with the server's shutdown line"
                                 : "running, or ended without a shutdown line") +
                      (end.lastTime.empty() ? "" : "; last line at " + end.lastTime));
    }
    const DbStartFindings found = ReadStartFindings(run);
    // The full count comes first, whatever is quoted after it: 14 lines found read as 14 with the
    // first ten below, and with quoting off the number still shows.
    lines.push_back("recovery lines of this run: " + std::to_string(found.recoveryLines.size()));
    if (!quote && !found.recoveryLines.empty()) {
      lines.push_back("  (not quoted: the known passwords could not be read)");
    } else {
      for (size_t i = 0; i < found.recoveryLines.size() && i < kRecoveryLinesShown; ++i)
        lines.push_back("  " + found.recoveryLines[i]);
    }
    std::vector<std::string> tables = found.crashedTables;
    // A name that is no plain db.table could carry anything: quoted only when lines may be.
    if (quote) tables.insert(tables.end(), found.refusedNames.begin(), found.refusedNames.end());
    lines.push_back("crashed tables named in this run: " +
                    (tables.empty() ? std::string("none") : CommaList(tables)));
  }
  // Outside the log's branches, so the dump is named even when no error log could be told.
  if (const std::optional<ReportDump> dump = NewestDumpForReport(rt)) {
    lines.push_back("newest dump: " + dump->folder + ", made " + DateTimeText(dump->time) + " (" +
                    AgeText(dump->time, rt.platform.LocalNow()) + " ago)");
  } else {
    lines.push_back("newest dump: none");
  }
  return lines;
}

}  // namespace qx
