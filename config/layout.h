#pragma once
#include <string>

#include "config/runtime.h"

namespace qx {

// Fills php, apache, mysql and the product records, completes userConfig and
// prints the start-up lines of the message panel.
void InitRuntimeLayout(Runtime& rt);
// First line of the file, unchanged; empty when it has no line or cannot be read.
// An empty path means product.VersionFile.
std::string ReadVersionFile(Runtime& rt, const std::string& path);
// Fills the records' paths, names, ids, titles and ports only: no status query,
// no file written, no panel line. For front ends that only need to look around.
void ResolveLayout(Runtime& rt);

}  // namespace qx
