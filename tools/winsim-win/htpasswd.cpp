// htpasswd.exe -i FILE USER: the password from standard input, one line;
// adds "USER:{SHA}..." to FILE (created when missing), as Apache's tool does.
#include "winsim_win.h"
// After windows.h, which it needs.
#include <bcrypt.h>

namespace {

using namespace winsim;

// Returns the raw 20-byte digest, not hexadecimal text, ready for Base64. The result is empty when
// the algorithm provider cannot be opened.
std::string Sha1(const std::string& data) {
  BCRYPT_ALG_HANDLE alg = nullptr;
  BCRYPT_HASH_HANDLE hash = nullptr;
  std::string digest(20, '\0');
  if (BCryptOpenAlgorithmProvider(&alg, BCRYPT_SHA1_ALGORITHM, nullptr, 0) != 0) return {};
  if (BCryptCreateHash(alg, &hash, nullptr, 0, nullptr, 0, 0) == 0) {
    BCryptHashData(hash, reinterpret_cast<PUCHAR>(const_cast<char*>(data.data())),
                   static_cast<ULONG>(data.size()), 0);
    BCryptFinishHash(hash, reinterpret_cast<PUCHAR>(digest.data()), 20, 0);
    BCryptDestroyHash(hash);
  }
  BCryptCloseAlgorithmProvider(alg, 0);
  return digest;
}

// Turns each three bytes into four characters and pads the rest with '='. A 20-byte digest is six
// full groups plus two bytes, giving 28 characters with one '=' at the end.
std::string Base64(const std::string& in) {
  static const char k[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  size_t i = 0;
  // Written as i + 2 < size because size - 2 would wrap around for inputs shorter than two bytes.
  for (; i + 2 < in.size(); i += 3) {
    unsigned v = (static_cast<unsigned char>(in[i]) << 16) |
                 (static_cast<unsigned char>(in[i + 1]) << 8) |
                 static_cast<unsigned char>(in[i + 2]);
    out += {k[v >> 18], k[(v >> 12) & 63], k[(v >> 6) & 63], k[v & 63]};
  }
  if (i + 1 == in.size()) {
    unsigned v = static_cast<unsigned char>(in[i]) << 16;
    out += {k[v >> 18], k[(v >> 12) & 63], '=', '='};
  } else if (i + 2 == in.size()) {
    // Example: "Ma" is 4D 61, so v is 0x4D6100; its top three 6-bit groups are 19, 22 and 4,
    // giving "TWE=".
    unsigned v =
        (static_cast<unsigned char>(in[i]) << 16) | (static_cast<unsigned char>(in[i + 1]) << 8);
    out += {k[v >> 18], k[(v >> 12) & 63], k[(v >> 6) & 63], '='};
  }
  return out;
}

}  // namespace

int main() {
  LogInvocation();
  const auto args = Args();
  if (args.size() != 4 || args[1] != "-i") {
    Err("Usage:\r\n\thtpasswd [-cimBdpsDv] [-C cost] passwordfile username\r\n");
    return 2;
  }
  std::string input, chunk(4096, '\0');
  DWORD got = 0;
  while (ReadFile(GetStdHandle(STD_INPUT_HANDLE), chunk.data(), 4096, &got, nullptr) && got > 0)
    input.append(chunk.data(), got);
  // Only the first line counts. Without a line break end is npos, and substr takes the whole
  // input.
  const size_t end = input.find_first_of("\r\n");
  const std::string password = input.substr(0, end);
  std::string text;
  // The result is not checked: a missing file leaves text empty, and the write below creates it.
  ReadFileText(args[2], text);
  // Without this, a last line lacking its line break would run into the new entry.
  if (!text.empty() && text.back() != '\n') text += "\r\n";
  text += args[3] + ":{SHA}" + Base64(Sha1(password)) + "\r\n";
  if (!WriteFileText(args[2], text)) {
    Err("htpasswd: cannot open file " + args[2] + " for read/write access\r\n");
    return 1;
  }
  Out("Adding password for user " + args[3] + "\r\n");
  return 0;
}
