#pragma once
// Shared by the end-to-end tests: whether a real program they need is there,
// and the installation they run qxctl on.
#include <unistd.h>

#include "winsim_fixture.h"

namespace qx::test {

inline bool Executable(const char* path) {
  return ::access(path, X_OK) == 0;
}

// Debian's real servers behind the stand-in names, the Linux templates, and
// qxctl in the program folder.
inline WinsimOptions RealStack() {
  WinsimOptions o;
  o.mode = "real";
  o.linuxTemplates = true;
  o.programs = {QX_QXCTL};
  return o;
}

}  // namespace qx::test
