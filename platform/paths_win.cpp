#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <algorithm>

#include "platform/paths.h"
#include "platform/wide_win.h"

namespace qx {

const char kPathSep = '\\';

std::string Sep() {
  return std::string(1, kPathSep);
}

std::string NativeSeparators(std::string path) {
  return path;
}

std::string PathIdentity(const std::string& path) {
  std::wstring wide = Widen(path);
  std::replace(wide.begin(), wide.end(), L'/', L'\\');
  // The long form needs the path to exist; a missing one keeps its spelling.
  const DWORD n = GetLongPathNameW(wide.c_str(), nullptr, 0);
  if (n > 0) {
    std::wstring longer(n, L'\0');
    const DWORD got = GetLongPathNameW(wide.c_str(), longer.data(), n);
    if (got > 0 && got < n) {
      longer.resize(got);
      wide = longer;
    }
  }
  // NTFS compares names by upper-casing them.
  if (!wide.empty()) CharUpperBuffW(wide.data(), static_cast<DWORD>(wide.size()));
  return Narrow(wide);
}

const char* LocalSocketProtocol() {
  return "PIPE";
}

}  // namespace qx
