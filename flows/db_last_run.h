#pragma once
// How the database server's runs end, told where the user sees it: after a
// start, one line when the run before it ended unclean (no shutdown line of
// the server's own: a kill, a power cut, a crash) and what the server did
// about it this time; after a start that succeeded, the offer to check and
// repair the tables the server named crashed; after a stop, a line when the
// run did not end with its shutdown line, remembered for the next start in
// the runner's own state (config/runner_state.h).
#include <string>
#include <vector>

#include "base/runtime.h"
#include "services/db_run_log.h"
#include "services/start_failure_cause.h"

namespace qx {

// After a start's own lines, once the server has answered or the start has
// failed. Returns what the server's lines since the start tell (for the
// offer). Never throws; a log it cannot read says nothing.
DbStartFindings TellLastRunEnd(Runtime& rt, const StartWatch& watch);

// After a start that succeeded: for the tables `found` names, a Yes/No
// question, then CHECK TABLE on each and, for a table that fails it, a copy
// of its files and REPAIR TABLE and CHECK TABLE again, each result on the
// panel. Names that are no plain db.table are told and never used. Throws
// CommandStartError when the client cannot start.
void OfferCrashedTableRepair(Runtime& rt, const DbStartFindings& found);

// After the stop sequence has stopped the database service (or tried to):
// whether the server's last run ended with its shutdown line; when not, a line
// after the stop's outcome, and either way the runner's state notes it.
// Nothing when the log cannot be read. Never throws.
void CheckDatabaseStopEnd(Runtime& rt);

// The error log of the database server as its configuration names it; empty
// when it cannot be told. Never throws.
std::string DatabaseErrorLog(const Runtime& rt);

}  // namespace qx
