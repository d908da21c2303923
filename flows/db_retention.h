#pragma once
// Which dumps go: retention is the one place complete dumps are removed. It
// runs only after a dump succeeded (a failed one removes nothing), counts and
// removes only complete dumps (a ".partial" folder may be another run's, still
// being written), and never removes the newest.
#include <cstdint>
#include <string>
#include <vector>

namespace qx {

struct RetentionOutcome {
  std::vector<std::string> removed;  // the dumps' names, oldest first
  std::vector<std::string> failed;   // could not be removed (in whole or in part)
};

// Keeps the newest `keep` dumps of root, and of those as many of the newest as
// fit in maxBytes together; the newest stays whatever its size.
RetentionOutcome ApplyDumpRetention(const std::string& root, int keep, uint64_t maxBytes);

}  // namespace qx
