#pragma once
// What a port field of the port dialog holds.
#include <string>

namespace qx {

enum class PortFieldState { Valid, NotInteger, OutOfRange };

struct PortField {
  PortFieldState state = PortFieldState::NotInteger;
  int value = 0;  // set when Valid
};

// A whole number (optional sign, decimal digits, nothing else) within 1..65535.
PortField ParsePortField(const std::string& text);

inline constexpr int kMinPort = 1;
inline constexpr int kMaxPort = 65535;

}  // namespace qx
