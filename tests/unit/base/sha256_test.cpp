/*
 * Pins the incremental hasher to fixed digests, then uses it as the reference for hashing a file.
 * Each known text goes through Update in different splits and must give the same HexDigest. The
 * file test compares a digest taken from disk with one taken from memory, so it relies on the
 * hasher being right.
 */
#include "base/sha256.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace qx::test {
namespace {

// The FIPS 180-4 examples, and lengths around the padding's block boundary.
TEST(Sha256, KnownDigestsFedWholeOrInPieces) {
  const struct {
    std::string text;
    const char* digest;
  } cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {std::string(1000000, 'a'),
       "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const auto& c : cases) {
    Sha256 whole;
    whole.Update(c.text);
    EXPECT_EQ(whole.HexDigest(), c.digest) << c.text.size();
    Sha256 pieces;
    // Seven does not divide 64, so in a long text the tenth piece, bytes 63 to 69, straddles two
    // blocks. The empty text skips the loop, which leaves HexDigest with no Update before it.
    for (size_t i = 0; i < c.text.size(); i += 7) pieces.Update(c.text.substr(i, 7));
    EXPECT_EQ(pieces.HexDigest(), c.digest) << c.text.size();
  }
  // Around the padding's block boundary: the length fits the last block, just
  // does not, or the text fills whole blocks.
  const std::pair<size_t, const char*> edges[] = {
      {55, "85528b5baff5639cb8e7daca79d085ac29ac0978e873ed7527158616b2b6c379"},
      {56, "f8ce2f8d6990c639668fe404262f35ed72d8bb145ad6bae786af7284447386df"},
      {63, "9b49777003a4143d8c3f4d3002eb631c6bda8b030a3ccc87f8a21d5f61c89e87"},
      {64, "ee8e658590c9a5e119400a774415a01db104de1ee6e2c29ec69aa73ef46544d2"},
      {65, "2b6c3f7f12b1b12fc5409626dc4e5302d8d37082cbeddea7755eac43aba039c8"},
  };
  // 55 bytes, the 0x80 marker and the 8-byte length make exactly 64; 56 bytes need a second block.
  for (const auto& [n, digest] : edges) {
    Sha256 split;
    split.Update(std::string(1, 'q'));
    split.Update(std::string(n - 1, 'q'));
    EXPECT_EQ(split.HexDigest(), digest) << n;
  }
}

TEST(Sha256, FileDigestReadsInPiecesAndRefusesWhatIsNoFile) {
  TempDir dir;
  const std::string big(5u << 20, 'a');  // more than one piece
  const std::string path = dir.Put("big.sql", big);
  Sha256 expected;
  expected.Update(big);
  const std::optional<FileDigest> digest = Sha256OfFile(path);
  // Stops here on an empty result, since the next lines dereference it.
  ASSERT_TRUE(digest);
  EXPECT_EQ(digest->bytes, big.size());
  EXPECT_EQ(digest->sha256, expected.HexDigest());
  EXPECT_FALSE(Sha256OfFile(dir / "missing.sql"));
  EXPECT_FALSE(Sha256OfFile(dir.path()));
}

}  // namespace
}  // namespace qx::test
