#pragma once
// Text for a person at a console. The core's strings are UTF-8; a Windows
// console shows bytes in its own code page (936 on a Simplified Chinese
// system), so there the text goes through the console's wide-character
// interface. Redirected streams carry the UTF-8 bytes unchanged.
#include <cstdio>
#include <istream>
#include <string>

namespace qx {

// Writes to `stream` (stdout, stderr or any other FILE*), then flushes it.
void WriteUtf8(std::FILE* stream, const std::string& utf8);

// Standard input as UTF-8: a console's typed characters are read as UTF-16
// and converted; piped input is taken as UTF-8 as it comes.
std::istream& Utf8Stdin();

}  // namespace qx
