#pragma once
// Shared by the end-to-end tests: whether a real program they need is there.
#include <unistd.h>

namespace qx::test {

inline bool Executable(const char* path) {
  return ::access(path, X_OK) == 0;
}

}  // namespace qx::test
