#pragma once
// What both platforms' ReadRegularFile share once the file is open.
#include <cstddef>

#include "platform/files.h"

namespace qx {

// How many bytes to ask for: one more than allowed tells a file that is too large.
size_t BoundedReadWant(size_t maxBytes);
// The outcome of a read of up to BoundedReadWant(maxBytes) bytes into read.bytes
// (which it empties unless the whole file was read within the bound).
void SettleBoundedRead(bool readOk, size_t maxBytes, RegularFileRead& read);

}  // namespace qx
