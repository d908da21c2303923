// Placeholder bodies; the real operations replace them.
#include "site/auth.h"

namespace qx {

std::string RandomPassword(Runtime& /*rt*/, int /*length*/) { return {}; }
void ApplyApacheAuth(Runtime& /*rt*/) {  }

}  // namespace qx
