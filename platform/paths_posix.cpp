/*
 * The POSIX path rules: "/" separates, backslashes are turned into it, and a path is identified by
 * its exact spelling.
 */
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

std::string PathIdentity(const std::string& path) {
  return path;
}

const char* LocalSocketProtocol() {
  return "SOCKET";
}

}  // namespace qx
