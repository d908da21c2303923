#pragma once
// SHA-256 (FIPS 180-4), fed in pieces, for the dumps' manifests.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace qx {

class Sha256 {
 public:
  Sha256();
  void Update(const void* data, size_t size);
  void Update(const std::string& bytes) { Update(bytes.data(), bytes.size()); }
  // Lower-case hex; the object is spent afterwards.
  std::string HexDigest();

 private:
  void Block(const uint8_t* p);
  std::array<uint32_t, 8> h_;
  std::array<uint8_t, 64> buf_{};
  size_t used_ = 0;
  uint64_t total_ = 0;
};

// The hex digest of a regular file, read in pieces (a dump may be far larger
// than memory should hold), with its size; nothing when it cannot be read.
struct FileDigest {
  std::string sha256;
  uint64_t bytes = 0;
};
std::optional<FileDigest> Sha256OfFile(const std::string& path);

}  // namespace qx
