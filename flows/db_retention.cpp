#include "flows/db_retention.h"

#include "flows/db_dump.h"
#include "platform/files.h"

namespace qx {

RetentionOutcome ApplyDumpRetention(const std::string& root, int keep, uint64_t maxBytes) {
  const std::vector<DumpInfo> dumps = ListDumps(root);  // oldest first
  RetentionOutcome outcome;
  if (dumps.empty()) return outcome;
  // Walking from the newest: each dump stays while both limits hold.
  std::vector<bool> stays(dumps.size(), false);
  uint64_t total = 0;
  int kept = 0;
  for (size_t i = dumps.size(); i-- > 0;) {
    const bool newest = i + 1 == dumps.size();
    if (newest || (kept < keep && total + dumps[i].bytes <= maxBytes)) {
      stays[i] = true;
      total += dumps[i].bytes;
      ++kept;
    } else {
      // Once one goes, every older one goes too: the dumps kept are the newest.
      break;
    }
  }
  for (size_t i = 0; i < dumps.size(); ++i) {
    if (stays[i]) continue;
    (RemoveTree(dumps[i].folder) ? outcome.removed : outcome.failed).push_back(dumps[i].name);
  }
  return outcome;
}

}  // namespace qx
