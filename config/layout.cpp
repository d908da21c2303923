// Placeholder bodies; the real operations replace them.
#include "config/layout.h"

namespace qx {

void InitRuntimeLayout(Runtime& /*rt*/) {  }
std::string ReadVersionFile(Runtime& /*rt*/, const std::string& /*path*/) { return {}; }

}  // namespace qx
