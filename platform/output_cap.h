#pragma once
// A child's output held within a bound: its beginning (how the job started)
// and its end (how it ended) are what a reader needs; the middle of a job
// that wrote gigabytes is left out, and counted.
#include <cstddef>
#include <cstdint>
#include <string>

namespace qx {

// Keeps `into` at most `cap` bytes once it has grown past its slack: the
// first cap / 2 bytes and the last cap - cap / 2, the bytes between them
// added to leftOut. With `final`, trims to the cap exactly (the stream has
// ended). cap 0: everything is kept. Called after each read, so what is held
// never grows far past the cap whatever the child writes.
void KeepEnds(std::string& into, size_t cap, uint64_t& leftOut, bool final = false);

// Where the bytes were left out in a stream KeepEnds trimmed.
inline size_t KeptHeadBytes(size_t cap) {
  return cap / 2;
}

}  // namespace qx
