#include "platform/output_cap.h"

namespace qx {

void KeepEnds(std::string& into, size_t cap, uint64_t& leftOut, bool final) {
  if (cap == 0) return;
  // The slack lets one trim pay for many reads.
  const size_t limit = final ? cap : cap + cap / 2;
  if (into.size() <= limit) return;
  const size_t head = KeptHeadBytes(cap);
  const size_t tail = cap - head;
  const size_t drop = into.size() - head - tail;
  into.erase(head, drop);
  leftOut += drop;
}

}  // namespace qx
