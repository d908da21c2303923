#pragma once

#include "base/runtime.h"

namespace qx {

// Fills php, apache, mysql and the product records with the services' status,
// regenerates the server configuration, completes userConfig, applies access
// authentication and prints the start-up lines of the message panel.
void InitRuntimeLayout(Runtime& rt);

// The start-up steps shared by the window and the headless front end: user
// settings, language, first panel line, install-path check, VC runtime check
// and the runtime layout. Returns false when the program must end (the user
// has already been told, or declined the runtime installation). An exception
// from a step reaches the caller.
bool RunStartup(Runtime& rt);

// What a front end needs to look at an installation without starting it: the
// user settings, the user's language and the records' paths and names. No
// status query, no file written, except that a front end holding the
// installation's lock removes what a killed run left behind.
void LookAroundInstallation(Runtime& rt, bool holdsLock);

// What the window's captions need before its start-up runs, read from the
// installation's files alone into a runtime of their own: the user settings,
// the user's language and the product records. No command runs, nothing is
// written, traced or printed, so it may run while nothing else does and
// leaves the start-up's records untouched.
void PreviewInstallation(Runtime& preview);

}  // namespace qx
