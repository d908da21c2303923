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

}  // namespace qx
