#pragma once
// The database dump and restore as the window's menu and qxctl run them: the
// panel lines, the dump, retention; the restore's checks, the dump of the
// current state before it, the import and the count after it.
#include <functional>
#include <string>

#include "base/runtime.h"

namespace qx {

// A dump of every database into the dump root, then retention. cut (may be
// empty) ends it early (a Stop or an Exit came): its unfinished folder is
// removed and the line says so. False when no dump was made.
bool DatabaseDumpCommand(Runtime& rt, const std::function<bool()>& cut = {});

// Restores the dump in `folder` (all of it, or only `database` when that is
// not empty) after asking, and after a dump of the current state: refused,
// with nothing changed, when the dump is incomplete or damaged, the database
// server does not run, or the current state cannot be dumped first.
bool DatabaseRestoreCommand(Runtime& rt, const std::string& folder, const std::string& database);

}  // namespace qx
