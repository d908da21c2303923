#pragma once
// config.user.json: the settings a user changes, kept in member order with
// unknown members preserved.
#include "base/runtime.h"
#include "base/user_config_store.h"

namespace qx {

void LoadConfig(Runtime& rt);
// Returns false (and tells the user) when the file could not be written.
bool SaveConfig(Runtime& rt, bool release);
void ReleaseConfig(Runtime& rt);
// When LoadConfig found config.user.json unreadable, says so on the panel
// (the start-up calls it once the catalogue is loaded).
void PrintUserConfigNotice(Runtime& rt);

// Days since 30 Dec 1899 00:00, time of day as the fraction.
double DateTimeToDays(const LocalDateTime& t);

}  // namespace qx
