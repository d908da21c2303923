/*
 * Converts text between UTF-8 and UTF-16, sizing each result with a first call before filling it
 * with a second.
 */
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include "platform/wide_win.h"

namespace qx {

std::wstring Widen(const std::string& utf8) {
  // The API treats a zero length as an error, so empty text returns early.
  if (utf8.empty()) return {};
  // Passing the length keeps a terminator out of n: "é" is two bytes but gives one unit.
  int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring w(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), w.data(), n);
  return w;
}

std::string Narrow(const std::wstring& utf16) {
  if (utf16.empty()) return {};
  int n = WideCharToMultiByte(CP_UTF8, 0, utf16.data(), static_cast<int>(utf16.size()), nullptr, 0,
                              nullptr, nullptr);
  std::string s(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, utf16.data(), static_cast<int>(utf16.size()), s.data(), n,
                      nullptr, nullptr);
  return s;
}

}  // namespace qx
