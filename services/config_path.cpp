/*
 * Decides whether a configured path stands alone and, if not, joins it to its folder.
 */
#include "services/config_path.h"

namespace qx {

bool IsAbsoluteConfigPath(const std::string& path) {
  if (!path.empty() && (path.front() == '/' || path.front() == '\\')) return true;
  // A drive letter and colon suffice, so "C:my.log" also counts as absolute.
  return path.size() >= 2 && path[1] == ':' &&
         ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
}

std::string ResolveConfigPath(const std::string& folder, const std::string& name) {
  if (folder.empty() || IsAbsoluteConfigPath(name)) return name;
  if (folder.back() == '/' || folder.back() == '\\') return folder + name;
  return folder + "/" + name;
}

}  // namespace qx
