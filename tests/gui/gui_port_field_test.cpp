// What a port field may hold.
#include <gtest/gtest.h>

#include "base/port_range.h"

namespace qx {
namespace {

TEST(PortField, WholeNumbersWithinThePortRange) {
  struct Case {
    const char* text;
    PortFieldState state;
    int value;
  };
  // A plus sign and leading zeros are accepted, and 0080 is decimal 80, not octal. A leading space
  // is not. An integer of any length that misses the range is OutOfRange, even at thirty digits;
  // NotInteger is for text that is no number.
  const Case cases[] = {
      {"80", PortFieldState::Valid, 80},
      {"1", PortFieldState::Valid, 1},
      {"65535", PortFieldState::Valid, 65535},
      {"+8080", PortFieldState::Valid, 8080},
      {"0080", PortFieldState::Valid, 80},
      {"0", PortFieldState::OutOfRange, 0},
      {"65536", PortFieldState::OutOfRange, 0},
      {"-1", PortFieldState::OutOfRange, 0},
      {"123456789012345678901234567890", PortFieldState::OutOfRange, 0},
      {"", PortFieldState::NotInteger, 0},
      {"-", PortFieldState::NotInteger, 0},
      {"8o", PortFieldState::NotInteger, 0},
      {" 80", PortFieldState::NotInteger, 0},
  };
  for (const Case& c : cases) {
    const PortField f = ParsePortField(c.text);
    EXPECT_EQ(f.state, c.state) << c.text;
    // The value is compared for Valid only; callers must check the state first.
    if (c.state == PortFieldState::Valid) {
      EXPECT_EQ(f.value, c.value) << c.text;
    }
  }
}

}  // namespace
}  // namespace qx
