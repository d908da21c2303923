#pragma once
// One line of plain advice after the explanation of a failed start, for the
// causes common enough to recognise by what the server itself said. The causes
// are data (start_advice_table.cpp): adding one is a row and three catalogue
// texts, never a new branch here.
#include <optional>
#include <string>
#include <vector>

#include "base/runtime.h"
#include "base/server.h"
#include "services/start_advice_table.h"

namespace qx {

// A recognised cause: its catalogue key, its built-in text, and the values
// its text names (an option; a file and a line), in the text's order.
struct KnownCauseMatch {
  std::string key;
  std::string fallback;
  std::vector<std::string> values;
  RepairStep repair = RepairStep::kNone;  // the repair step that mends it
};

// The first cause of the table, in the table's order, that a line shows or
// the exit code tells; nothing when none does. The order puts the specific
// before the general: a module that cannot be loaded is also reported as a
// syntax error, a locked Aria file also as one it could not use.
// `lines` are the server's words: the configuration test's output, the lines
// its error log gained during the start; `exitCode` that of the program that
// printed them, when known.
std::optional<KnownCauseMatch> MatchKnownCause(Server server, const std::vector<std::string>& lines,
                                               std::optional<int> exitCode = std::nullopt);

// The advice line in the user's language, or empty when no cause is known.
// Every explanation of a server that failed calls this with what it read.
std::string AdviceFor(const Setup& rt, Server server, const std::vector<std::string>& lines,
                      std::optional<int> exitCode = std::nullopt);

}  // namespace qx
