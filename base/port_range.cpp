/*
 * Turns typed text into a port in one pass over its characters, skipping no blanks: a space
 * anywhere makes it NotInteger.
 */
#include "base/port_range.h"

namespace qx {

PortField ParsePortField(const std::string& text) {
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  if (i == text.size()) return {PortFieldState::NotInteger, 0};
  long long value = 0;
  bool large = false;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c < '0' || c > '9') return {PortFieldState::NotInteger, 0};
    if (!large) {
      value = value * 10 + (c - '0');
      // Any longer number is out of range; stop counting before it overflows.
      if (value > kMaxPort) large = true;
    }
  }
  // Range is judged only after the last character, so "-80" is OutOfRange but "-80x" is
  // NotInteger.
  if (negative || large || value < kMinPort) return {PortFieldState::OutOfRange, 0};
  return {PortFieldState::Valid, static_cast<int>(value)};
}

}  // namespace qx
