#pragma once
// Port numbers as the user types them: the one parser for a port field.
#include <string>

#include "platform/tcp_port.h"

namespace qx {

enum class PortFieldState { Valid, NotInteger, OutOfRange };

struct PortField {
  PortFieldState state = PortFieldState::NotInteger;
  int value = 0;  // set when Valid
};

// A whole number (optional sign, decimal digits, nothing else) within kMinPort..kMaxPort.
PortField ParsePortField(const std::string& text);

}  // namespace qx
