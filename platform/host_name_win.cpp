#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include "platform/host_name.h"
#include "platform/wide_win.h"

namespace qx {

std::string HostName() {
  // The DNS host name without the domain: what gethostname() gives a server,
  // without needing Winsock started first.
  wchar_t name[256] = {};
  DWORD size = 256;
  if (!GetComputerNameExW(ComputerNameDnsHostname, name, &size)) return {};
  return Narrow(std::wstring(name, size));
}

}  // namespace qx
