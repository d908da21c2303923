#pragma once
// UTF-8 <-> UTF-16 at the Win32 boundary (used by the *_win.cpp files only).
#include <string>

namespace qx {

std::wstring Widen(const std::string& utf8);
std::string Narrow(const std::wstring& utf16);

}  // namespace qx
