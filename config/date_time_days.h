#pragma once
#include <string>

#include "platform/platform.h"

namespace qx {

// Days since 30 Dec 1899 00:00, time of day as the fraction: how the settings
// file stores the time of the last run.
double DateTimeToDays(const LocalDateTime& t);
// "YYYY-MM-DD HH:MM:SS", as the servers' logs stamp their lines.
std::string DateTimeText(const LocalDateTime& t);

}  // namespace qx
