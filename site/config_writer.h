#pragma once
#include <string>
#include <vector>

namespace qx {

// Writes lines with CR LF, atomically, unless the file already holds exactly
// those bytes: every start regenerates the same files with the same values,
// and rewriting (and flushing) identical files is pure cost. A file that may
// not be written is still written, so that it reports its error as before.
void WriteConfigLines(const std::string& path, const std::vector<std::string>& lines);

}  // namespace qx
