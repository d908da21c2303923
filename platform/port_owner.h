#pragma once
// Who listens on a loopback TCP port, for messages about a busy port.
#include <cstdint>
#include <string>
#include <vector>

namespace qx {

// "name (pid N)" of a process listening on the port where 127.0.0.1 or ::1
// reach it (a loopback, any-address or v4-mapped binding), IPv4 or IPv6; empty
// when nobody listens there or the owner cannot be seen (another user's
// process without the rights to look).
std::string DescribePortOwnerNative(int port);

// The socket inodes of LISTEN entries on the port in the text of
// /proc/net/tcp (v6 false) or /proc/net/tcp6 (v6 true), loopback-reachable
// bindings only. Malformed lines are skipped.
std::vector<uint64_t> ListeningInodes(const std::string& procNetText, int port, bool v6);

// One row of Windows' table of listening TCP endpoints, its fields as
// GetExtendedTcpTable fills MIB_TCPROW_OWNER_PID and MIB_TCP6ROW_OWNER_PID:
// the address bytes in network order, the port in network order in the low 16
// bits of its 32-bit field (the high 16 bits are undefined), the owner's
// process id. Copied as they are, so that reading them is the pure part below.
struct TcpListenerRow {
  bool v6 = false;
  uint8_t localAddr[16] = {};  // IPv4: the first 4 bytes
  uint32_t localPort = 0;
  uint32_t owningPid = 0;
};
// Whether the row listens on the port where 127.0.0.1 or ::1 reach it.
bool ListensForLoopback(const TcpListenerRow& row, int port);
// "name (pid N)" of the row's owner, the name taken from its image path
// ("?" when that could not be read); empty when the table does not know the
// owner.
std::string FormatPortOwner(const TcpListenerRow& row, const std::string& imagePath);

// The kernel's own process, which owns the ports that Windows' HTTP service
// (http.sys) listens on for the programs registered with it.
inline constexpr uint32_t kSystemProcessId = 4;
// Whether an owner as described above is that process: the port's real users
// are then the registrations behind it, not "System".
bool IsSystemOwner(const std::string& ownerDescription);

}  // namespace qx
