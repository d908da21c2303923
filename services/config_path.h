#pragma once
// Paths that a server's own configuration names (its log files): the server
// reads them relative to a folder of its own unless they are absolute. They
// are written for Windows, so a drive letter or a leading separator of either
// kind makes one absolute on every platform.
#include <string>

namespace qx {

bool IsAbsoluteConfigPath(const std::string& path);

// `name` as the server finds it: as written when absolute or when there is no
// folder, else below `folder` (with a "/" between when the folder ends in no
// separator).
std::string ResolveConfigPath(const std::string& folder, const std::string& name);

}  // namespace qx
