#pragma once
// config.user.json: the settings a user changes, kept in member order with
// unknown members preserved.

#include "base/runtime.h"
#include "base/user_config_store.h"

namespace qx {

void LoadConfig(Runtime& rt);
// What LoadConfig reads from the two files, and nothing it learns by running a
// command (the architecture) or traces: a front end's look at the settings
// before its start-up runs.
void ReadConfigFiles(Runtime& rt);
// Returns false when the file could not be written, and tells the user
// unless tellFailure is false (the program is ending: nobody reads a box).
bool SaveConfig(Runtime& rt, bool release, bool tellFailure = true);
void ReleaseConfig(Runtime& rt, bool tellFailure = true);
// When LoadConfig found config.user.json unreadable, or an access account or
// password in it too long, says so on the panel (the start-up calls it once
// the catalogue is loaded, before anything saves the settings).
void PrintUserConfigNotice(Runtime& rt);

// The text of config.user.json into store: false (store unchanged) when it
// holds no JSON object, or one nested deeper than any settings file (64 levels).
bool ParseUserConfigText(const std::string& text, UserConfigStore& store);
// The settings held in the document; a member absent, of another type or out of
// range takes its default. ForceX86 is not touched.
void ReadUserConfiguration(const UserConfigStore& store, UserConfiguration& c);
// Puts the settings and the save time into the document (members in place,
// missing ones at the end) and returns the file's text.
std::string UserConfigText(UserConfigStore& store, const UserConfiguration& c,
                           const LocalDateTime& now);

}  // namespace qx
