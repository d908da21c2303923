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
  GetExtendedTcpTable(nullptr, &size, FALSE, family, TCP_TABLE_OWNER_PID_LISTENER, 0);
  std::vector<char> buf;
  for (int attempt = 0; attempt < 4; ++attempt) {
    buf.resize(size + sizeof(typename Table::value_type) * 8);  // room for newcomers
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

bool LoopbackV4(DWORD addr) {
  const auto* b = reinterpret_cast<const unsigned char*>(&addr);  // network order
  return b[0] == 127 || addr == 0;
}

bool LoopbackV6(const UCHAR* a) {
  static const UCHAR kZero[16] = {};
  static const UCHAR kMapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
  if (std::memcmp(a, kZero, 16) == 0) return true;
  if (std::memcmp(a, kZero, 15) == 0 && a[15] == 1) return true;
  if (std::memcmp(a, kMapped, 12) == 0) return a[12] == 127 || std::memcmp(a + 12, kZero, 4) == 0;
  return false;
}

std::string Owner(DWORD pid) {
  // No listener belongs to the idle process: 0 means the table does not know
  // (Wine reports it so), which is "cannot be told".
  if (pid == 0) return {};
  std::string name = "?";
  if (pid == 4) name = "System";
  HANDLE h = pid == 4 ? nullptr : OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
  if (h) {
    std::wstring buf(32768, L'\0');
    DWORD n = static_cast<DWORD>(buf.size());
    if (QueryFullProcessImageNameW(h, 0, buf.data(), &n)) {
      buf.resize(n);
      size_t slash = buf.find_last_of(L"\\/");
      name = Narrow(slash == std::wstring::npos ? buf : buf.substr(slash + 1));
    }
    CloseHandle(h);
  }
  return name + " (pid " + std::to_string(pid) + ")";
}

}  // namespace

std::string DescribePortOwnerNative(int port) {
  if (!IsValidPort(port)) return {};
  const u_short want = static_cast<u_short>(port);
  std::vector<char> t4 = ListenerTable<V4>(AF_INET);
  if (!t4.empty()) {
    const auto* table = reinterpret_cast<const MIB_TCPTABLE_OWNER_PID*>(t4.data());
    for (DWORD i = 0; i < table->dwNumEntries; ++i) {
      const auto& row = table->table[i];
      if (ntohs(static_cast<u_short>(row.dwLocalPort)) == want && LoopbackV4(row.dwLocalAddr))
        return Owner(row.dwOwningPid);
    }
  }
  std::vector<char> t6 = ListenerTable<V6>(AF_INET6);
  if (!t6.empty()) {
    const auto* table = reinterpret_cast<const MIB_TCP6TABLE_OWNER_PID*>(t6.data());
    for (DWORD i = 0; i < table->dwNumEntries; ++i) {
      const auto& row = table->table[i];
      if (ntohs(static_cast<u_short>(row.dwLocalPort)) == want && LoopbackV6(row.ucLocalAddr))
        return Owner(row.dwOwningPid);
    }
  }
  return {};
}

}  // namespace qx
