#pragma once
// The known causes of a failed start, as data: which server, the words that
// show the cause in one line of its output, and the advice's catalogue key.
#include <array>
#include <span>
#include <string_view>

#include "base/server.h"

namespace qx {

// A value named by the advice: the text of the line between `after` and the
// first `before` that follows it (the line's end when `before` is empty or
// absent), blanks and a trailing ':' taken off.
struct CauseValue {
  std::string_view after;
  std::string_view before;
};

// One way a line shows the cause: all its words appear in the line, case
// ignored (the servers' wording differs in case between versions and
// platforms). A sign without words is an unused slot.
struct CauseSign {
  std::array<std::string_view, 3> words{};
  std::array<CauseValue, 2> values{};
};

// The step of the database repair (flows/db_repair.h) that mends a cause;
// kNone for a cause no repair step is for.
enum class RepairStep { kNone, kAria, kTcLog, kSystemTables, kInnodb };

struct KnownCause {
  Server server;
  std::string_view key;       // in the catalogue's message section
  std::string_view fallback;  // the built-in Simplified Chinese text
  std::array<CauseSign, 8> signs{};
  // Exit codes of the program itself that show the cause when it printed
  // nothing (Windows' loader ends a program whose DLL is missing so); 0: unused.
  std::array<int, 3> exitCodes{};
  RepairStep repair = RepairStep::kNone;
};

// In order of precedence: the first cause a line shows wins.
std::span<const KnownCause> KnownCauses();

}  // namespace qx
