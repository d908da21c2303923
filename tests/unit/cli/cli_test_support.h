#pragma once
// Shared by qxctl's tests: what a command wrote to a temporary stream.
#include <cstdio>
#include <string>

namespace qx::test {

inline std::string ReadAll(std::FILE* f) {
  std::fflush(f);
  std::rewind(f);
  std::string text;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
  return text;
}

}  // namespace qx::test
