// Placeholder bodies; the real operations replace them.
#include "site/db_password.h"

namespace qx {

std::string GetMySqlPassword(Runtime& /*rt*/) { return {}; }
bool CheckWeakMySqlPassword(Runtime& /*rt*/) { return false; }
bool ConfirmMySqlPassword(Runtime& /*rt*/) { return false; }
bool ChangeMySqlPassword(Runtime& /*rt*/, const std::string& /*newPassword*/) { return false; }
bool UpdateMySqlPassword(Runtime& /*rt*/, const std::string& /*file*/, const std::string& /*password*/) { return false; }

}  // namespace qx
