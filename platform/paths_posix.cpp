#include <algorithm>

#include "platform/paths.h"

namespace qx {

const char kPathSep = '/';

std::string Sep() {
  return std::string(1, kPathSep);
}

std::string NativeSeparators(std::string path) {
  std::replace(path.begin(), path.end(), '\\', '/');
  return path;
}

}  // namespace qx
