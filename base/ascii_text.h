#pragma once
// Byte-wise text helpers for the ASCII parts of what servers and tools print
// (option names, labels, keywords): no locale, no encoding assumed, so a
// GBK or UTF-8 byte passes through untouched.
#include <string>
#include <string_view>

namespace qx {

// s without the given blank bytes at either end.
inline std::string_view TrimBlanks(std::string_view s, std::string_view blanks = " \t") {
  const size_t first = s.find_first_not_of(blanks);
  if (first == std::string_view::npos) return {};
  return s.substr(first, s.find_last_not_of(blanks) - first + 1);
}

// s with A-Z lowered; every other byte as it was.
inline std::string AsciiLower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

}  // namespace qx
