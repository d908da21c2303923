#pragma once
// Decimal digits as the program's texts use them: ASCII only, whatever the
// locale says.
#include <string>

namespace qx {

inline bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// 0..9 with a leading zero ("07"), larger numbers as they are: the month, day
// and time fields of a stamp in a file name.
inline std::string TwoDigits(int n) {
  return (n < 10 ? "0" : "") + std::to_string(n);
}

}  // namespace qx
