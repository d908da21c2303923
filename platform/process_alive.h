#pragma once
// Process identity for the front-end lock: who we are, whether a recorded
// holder still exists, and a file that only one process can create.
#include <string>

namespace qx {

long CurrentProcessId();
// True while a process with this id exists (also one of another user's).
bool ProcessAlive(long pid);
// Creates path with content only when it does not exist yet; false when it
// does (or cannot be created). The existence test and the creation are one
// step, so two processes never both succeed.
bool CreateFileExclusive(const std::string& path, const std::string& content);

}  // namespace qx
