/*
 * Finds the process that listens on a TCP port and returns it as text. The system's listener table
 * is copied into a byte buffer, its rows are turned into TcpListenerRow values, and the first that
 * ListensForLoopback accepts is formatted with its process's image path. IPv6 is searched only
 * when IPv4 gave an empty string. A table that cannot be read counts as one without a match.
 */
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <winsock2.h>
#include <ws2tcpip.h>

#include <windows.h>

#include <iphlpapi.h>

#include <cstring>
#include <vector>

#include "platform/port_owner.h"
#include "platform/tcp_port.h"
#include "platform/wide_win.h"

namespace qx {

namespace {

template <typename Table>
std::vector<char> ListenerTable(ULONG family) {
  DWORD size = 0;
  // Without a buffer this only sets size; the expected error is ignored.
  GetExtendedTcpTable(nullptr, &size, FALSE, family, TCP_TABLE_OWNER_PID_LISTENER, 0);
  std::vector<char> buf;
  for (int attempt = 0; attempt < 4; ++attempt) {
    buf.resize(size + sizeof(typename Table::value_type) * 8);  // room for newcomers
    // The call replaces size with the bytes it needs, so a table that outgrew the buffer gets a
    // larger one on the next round.
    size = static_cast<DWORD>(buf.size());
    DWORD rc =
        GetExtendedTcpTable(buf.data(), &size, FALSE, family, TCP_TABLE_OWNER_PID_LISTENER, 0);
    if (rc == NO_ERROR) return buf;
    if (rc != ERROR_INSUFFICIENT_BUFFER) break;
  }
  return {};
}

struct V4 {
  using value_type = MIB_TCPROW_OWNER_PID;
};
struct V6 {
  using value_type = MIB_TCP6ROW_OWNER_PID;
};

TcpListenerRow RowOf(const MIB_TCPROW_OWNER_PID& r) {
  TcpListenerRow row;
  // Address and port stay in network byte order, as the table holds them.
  std::memcpy(row.localAddr, &r.dwLocalAddr, 4);
  row.localPort = r.dwLocalPort;
  row.owningPid = r.dwOwningPid;
  return row;
}

TcpListenerRow RowOf(const MIB_TCP6ROW_OWNER_PID& r) {
  TcpListenerRow row;
  row.v6 = true;
  std::memcpy(row.localAddr, r.ucLocalAddr, 16);
  row.localPort = r.dwLocalPort;
  row.owningPid = r.dwOwningPid;
  return row;
}

// Empty when the process cannot be opened (another user's, without the
// rights) or is one with no image (the idle and system processes).
std::string ImagePath(DWORD pid) {
  if (pid == 0 || pid == 4) return {};
  HANDLE h = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
  if (!h) return {};
  std::wstring buf(32768, L'\0');
  // Goes in as the capacity and comes back as the length without the terminator, which the resize
  // then trims to.
  DWORD n = static_cast<DWORD>(buf.size());
  std::string path;
  if (QueryFullProcessImageNameW(h, 0, buf.data(), &n)) {
    buf.resize(n);
    path = Narrow(buf);
  }
  CloseHandle(h);
  return path;
}

template <typename TableType>
std::string OwnerIn(const std::vector<char>& buf, int port) {
  if (buf.empty()) return {};
  const auto* table = reinterpret_cast<const TableType*>(buf.data());
  for (DWORD i = 0; i < table->dwNumEntries; ++i) {
    const TcpListenerRow row = RowOf(table->table[i]);
    if (ListensForLoopback(row, port)) return FormatPortOwner(row, ImagePath(row.owningPid));
  }
  return {};
}

}  // namespace

std::string DescribePortOwnerNative(int port) {
  if (!IsValidPort(port)) return {};
  std::string owner = OwnerIn<MIB_TCPTABLE_OWNER_PID>(ListenerTable<V4>(AF_INET), port);
  if (owner.empty()) owner = OwnerIn<MIB_TCP6TABLE_OWNER_PID>(ListenerTable<V6>(AF_INET6), port);
  return owner;
}

}  // namespace qx
