// Placeholder bodies; the real operations replace them.
#include "config/user_settings.h"

namespace qx {

void LoadConfig(Runtime& /*rt*/) {  }
bool SaveConfig(Runtime& /*rt*/, bool /*release*/) { return false; }
void ReleaseConfig(Runtime& /*rt*/) {  }
double DateTimeToDays(const LocalDateTime& /*t*/) { return 0; }

}  // namespace qx
