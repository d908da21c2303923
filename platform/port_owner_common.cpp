#include <cstring>

#include "platform/files.h"
#include "platform/port_owner.h"
#include "platform/tcp_port.h"

namespace qx {

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool ParseHex(const std::string& s, uint64_t& v) {
  if (s.empty() || s.size() > 16) return false;
  v = 0;
  for (char c : s) {
    int d = HexDigit(c);
    if (d < 0) return false;
    v = v * 16 + static_cast<uint64_t>(d);
  }
  return true;
}

std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> f;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
    if (i > start) f.emplace_back(line, start, i - start);
  }
  return f;
}

// The kernel prints each 32-bit word of the address as a native integer, so
// copying the parsed words back into memory restores the network byte order.
bool ParseAddress(const std::string& hex, bool v6, uint8_t* bytes) {
  const size_t words = v6 ? 4 : 1;
  if (hex.size() != words * 8) return false;
  for (size_t w = 0; w < words; ++w) {
    uint64_t v = 0;
    if (!ParseHex(hex.substr(w * 8, 8), v)) return false;
    uint32_t word = static_cast<uint32_t>(v);
    std::memcpy(bytes + w * 4, &word, 4);
  }
  return true;
}

bool ReachableFromLoopback(const uint8_t* a, bool v6) {
  if (!v6) return a[0] == 127 || (a[0] == 0 && a[1] == 0 && a[2] == 0 && a[3] == 0);
  static const uint8_t kZero[16] = {};
  if (std::memcmp(a, kZero, 16) == 0) return true;                // ::
  if (std::memcmp(a, kZero, 15) == 0 && a[15] == 1) return true;  // ::1
  static const uint8_t kMapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
  if (std::memcmp(a, kMapped, 12) == 0) return ReachableFromLoopback(a + 12, false);
  return false;
}

}  // namespace

std::vector<uint64_t> ListeningInodes(const std::string& procNetText, int port, bool v6) {
  std::vector<uint64_t> inodes;
  for (const std::string& line : SplitLines(procNetText)) {
    std::vector<std::string> f = Fields(line);
    // sl local_address rem_address st tx:rx tr:when retrnsmt uid timeout inode
    if (f.size() < 10 || f[3] != "0A") continue;
    const std::string& local = f[1];
    size_t colon = local.find(':');
    if (colon == std::string::npos) continue;
    uint64_t p = 0, inode = 0;
    if (!ParseHex(local.substr(colon + 1), p) || p != static_cast<uint64_t>(port)) continue;
    uint8_t addr[16];
    if (!ParseAddress(local.substr(0, colon), v6, addr) || !ReachableFromLoopback(addr, v6))
      continue;
    if (f[9].empty() || f[9].find_first_not_of("0123456789") != std::string::npos) continue;
    inode = std::stoull(f[9]);
    if (inode != 0) inodes.push_back(inode);
  }
  return inodes;
}

bool ListensForLoopback(const TcpListenerRow& row, int port) {
  if (!IsValidPort(port)) return false;
  // The low 16 bits hold the port's two bytes in network order; Windows reads
  // the field little-endian, so the first byte is the low one of the value.
  const uint32_t low = row.localPort & 0xFFFF;
  const uint32_t rowPort = ((low & 0xFF) << 8) | (low >> 8);
  return rowPort == static_cast<uint32_t>(port) && ReachableFromLoopback(row.localAddr, row.v6);
}

std::string FormatPortOwner(const TcpListenerRow& row, const std::string& imagePath) {
  // No listener belongs to the idle process: 0 means the table does not know
  // (Wine reports it so), which is "cannot be told".
  if (row.owningPid == 0) return {};
  std::string name = "?";
  // The kernel's own listeners: it has no image to ask.
  if (row.owningPid == kSystemProcessId) {
    name = "System";
  } else if (!imagePath.empty()) {
    const size_t slash = imagePath.find_last_of("\\/");
    name = slash == std::string::npos ? imagePath : imagePath.substr(slash + 1);
    if (name.empty()) name = "?";
  }
  return name + " (pid " + std::to_string(row.owningPid) + ")";
}

bool IsSystemOwner(const std::string& ownerDescription) {
  return ownerDescription == "System (pid " + std::to_string(kSystemProcessId) + ")";
}

}  // namespace qx
