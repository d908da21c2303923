#pragma once
#include <string>

#include "base/runtime.h"

namespace qx {

// First line of the file, unchanged; empty when it has no line or cannot be read.
// An empty path means product.VersionFile.
std::string ReadVersionFile(const Runtime& rt, const std::string& path);
// Fills the records' paths, names, ids, titles and ports (and, when asked, the
// products' versions from their VERSION files): no status query, no file
// written, no panel line.
void ResolveLayout(Runtime& rt, bool readVersions = false);

}  // namespace qx
