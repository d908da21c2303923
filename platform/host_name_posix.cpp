#include <unistd.h>

#include <cstring>

#include "platform/host_name.h"

namespace qx {

std::string HostName() {
  char name[256] = {};  // POSIX host names hold at most 255 bytes
  // A name that fills the buffer may come back without its terminator.
  if (gethostname(name, sizeof name - 1) != 0) return {};
  return std::string(name, strnlen(name, sizeof name - 1));
}

}  // namespace qx
