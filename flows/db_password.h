#pragma once
#include <string>

#include "base/runtime.h"

namespace qx {

std::string GetMySqlPassword(Runtime& rt);
bool CheckWeakMySqlPassword(Runtime& rt);
bool ConfirmMySqlPassword(Runtime& rt);
bool ChangeMySqlPassword(Runtime& rt, const std::string& newPassword);
bool UpdateMySqlPassword(Runtime& rt, const std::string& file, const std::string& password);

// Empty, or the weak default 947302 (a known-bad value to detect).
bool IsWeakMySqlPassword(const std::string& password);

}  // namespace qx
