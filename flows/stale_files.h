#pragma once
// What a run of ours that was killed may have left behind: database option
// files (they hold a password) and the temporary files of atomic writes.
#include "base/runtime.h"

namespace qx {

// Removes every "qxlogin-*.cnf" in the runner folder and every temporary file
// of ours beside the files the program writes, and says on the panel when an
// option file cannot be removed. A name cannot tell whose a file is, so only a
// front end that holds the installation's lock may call this; the records'
// paths must be resolved.
void RemoveStaleFiles(Runtime& rt);

}  // namespace qx
