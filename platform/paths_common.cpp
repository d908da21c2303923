/*
 * Cuts a path just after its last separator: "/a/b" gives "/a/".
 */
#include "platform/paths.h"

namespace qx {

std::string FolderOf(const std::string& path) {
  const size_t cut = path.find_last_of(std::string("/") + kPathSep);
  return cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
}

}  // namespace qx
