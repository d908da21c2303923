// Placeholder bodies; the real operations replace them.
#include "services/sequences.h"

namespace qx {

bool StartServices(Runtime& /*rt*/) { return false; }
bool StopServices(Runtime& /*rt*/) { return false; }

}  // namespace qx
