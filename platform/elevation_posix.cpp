#include "platform/elevation.h"

namespace qx {

// The stand-in service manager on POSIX needs no rights of its own.
bool ProcessIsElevated() {
  return true;
}

}  // namespace qx
