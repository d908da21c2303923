// Placeholder bodies; the real operations replace them.
#include "config/version.h"

namespace qx {

std::string GetVersion(Runtime& /*rt*/, const std::string& /*which*/, bool /*print*/) { return {}; }
std::string VersionText() { return {}; }

}  // namespace qx
