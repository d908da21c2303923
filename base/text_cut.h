#pragma once
// Texts of unbounded length (a command line, a child's output) quoted in a
// message: a settings file can make them megabytes long, and a message box or
// terminal that shows all of it is no use to anyone.
#include <cstddef>
#include <string>

namespace qx {

inline constexpr size_t kMessageQuoteLimit = 300;

// The text itself when it holds at most `limit` bytes; otherwise its first
// bytes (never half a UTF-8 character) followed by a mark that says it was cut
// and how long it was: "…(cut, 8388608 bytes)".
std::string CutForMessage(const std::string& text, size_t limit = kMessageQuoteLimit);

}  // namespace qx
