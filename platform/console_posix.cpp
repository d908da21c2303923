/*
 * Passes UTF-8 through the standard streams unchanged, flushing after each write.
 */
#include <iostream>

#include "platform/console.h"

namespace qx {

void WriteUtf8(std::FILE* stream, const std::string& utf8) {
  std::fwrite(utf8.data(), 1, utf8.size(), stream);
  std::fflush(stream);
}

std::istream& Utf8Stdin() {
  return std::cin;
}

}  // namespace qx
