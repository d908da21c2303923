// Placeholder bodies; the real operations replace them.
#include "site/backup.h"

namespace qx {

void RunBackup(Runtime& /*rt*/, std::string& /*outFolder*/) {  }
bool InitBat(Runtime& /*rt*/) { return false; }
std::string GetLocalIP(Runtime& /*rt*/) { return {}; }

}  // namespace qx
