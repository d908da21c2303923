#pragma once
#include <cstdint>
#include <string>

namespace qx {

// A whole number in decimal with an optional sign; anything else (blanks,
// fractions, words, values beyond 32 bits) is 0, so a typo in a switch such
// as "debug/mode" never turns it on.
int32_t ParseWholeNumber(const std::string& text);

}  // namespace qx
