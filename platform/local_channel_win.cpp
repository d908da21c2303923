#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>
// after windows.h, which defines what it needs
#include <sddl.h>

#include <vector>

#include "platform/local_channel.h"
#include "platform/wide_win.h"

namespace qx {

namespace {

// The string form of the user's SID ("S-1-5-21-..."); empty when it cannot be read.
std::string UserSid() {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return {};
  DWORD need = 0;
  GetTokenInformation(token, TokenUser, nullptr, 0, &need);
  std::vector<char> buf(need ? need : 1);
  const bool ok = need && GetTokenInformation(token, TokenUser, buf.data(), need, &need);
  CloseHandle(token);
  LPWSTR text = nullptr;
  if (!ok || !ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buf.data())->User.Sid, &text))
    return {};
  const std::string sid = Narrow(text);
  LocalFree(text);
  return sid;
}

}  // namespace

std::string UserChannelName(const std::string& name, std::string* why) {
  // Pipe names are one namespace for the whole machine: without the user and
  // the session in it, another user's (or another session's) window would
  // answer, or take the name first.
  const std::string sid = UserSid();
  DWORD session = 0;
  if (sid.empty() || !ProcessIdToSessionId(GetCurrentProcessId(), &session)) {
    if (why) *why = "cannot tell the user or session: error " + std::to_string(GetLastError());
    return {};
  }
  return name + "-" + sid + "-" + std::to_string(session);
}

long ChannelServerProcessId(intptr_t descriptor) {
  ULONG pid = 0;
  // The client end of a named pipe knows its server.
  if (descriptor == -1 || !GetNamedPipeServerProcessId(reinterpret_cast<HANDLE>(descriptor), &pid))
    return 0;
  return static_cast<long>(pid);
}

bool ChannelClientIsThisUser(intptr_t) {
  return true;
}

}  // namespace qx
