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

// A process's token user (TOKEN_USER with its SID); empty when it cannot be read.
std::vector<char> TokenUserOf(HANDLE process) {
  HANDLE token = nullptr;
  if (!OpenProcessToken(process, TOKEN_QUERY, &token)) return {};
  DWORD need = 0;
  GetTokenInformation(token, TokenUser, nullptr, 0, &need);
  std::vector<char> buf(need ? need : 1);
  const bool ok = need && GetTokenInformation(token, TokenUser, buf.data(), need, &need);
  CloseHandle(token);
  if (!ok) return {};
  return buf;
}

PSID SidOf(std::vector<char>& tokenUser) {
  return reinterpret_cast<TOKEN_USER*>(tokenUser.data())->User.Sid;
}

// The string form of the user's SID ("S-1-5-21-..."); empty when it cannot be read.
std::string UserSid() {
  std::vector<char> user = TokenUserOf(GetCurrentProcess());
  LPWSTR text = nullptr;
  if (user.empty() || !ConvertSidToStringSidW(SidOf(user), &text)) return {};
  const std::string sid = Narrow(text);
  LocalFree(text);
  return sid;
}

// What QLocalServer makes of a name without the pipe prefix.
std::wstring PipePath(const std::string& fullName) {
  const std::wstring name = Widen(fullName);
  const std::wstring prefix = L"\\\\.\\pipe\\";
  return name.rfind(prefix, 0) == 0 ? name : prefix + name;
}

bool Fail(std::string* why, const std::string& text) {
  if (why) *why = text + ": error " + std::to_string(GetLastError());
  return false;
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

bool ChannelClientIsThisUser(intptr_t descriptor) {
  ULONG pid = 0;
  if (descriptor == -1 ||
      !GetNamedPipeClientProcessId(reinterpret_cast<HANDLE>(descriptor), &pid) || pid == 0)
    return false;
  DWORD clientSession = 0, ourSession = 0;
  if (!ProcessIdToSessionId(pid, &clientSession) ||
      !ProcessIdToSessionId(GetCurrentProcessId(), &ourSession) || clientSession != ourSession)
    return false;
  HANDLE client = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
  if (client == nullptr) return false;  // not even allowed to look: not ours
  std::vector<char> theirs = TokenUserOf(client);
  CloseHandle(client);
  std::vector<char> ours = TokenUserOf(GetCurrentProcess());
  return !theirs.empty() && !ours.empty() && EqualSid(SidOf(theirs), SidOf(ours));
}

bool ChannelNameClaim::Claim(const std::string& fullName, std::string* why) {
  Release();
  const std::string sid = UserSid();
  if (sid.empty()) return Fail(why, "cannot tell the user");
  // A protected access list with one entry: this user, everything (creating
  // further instances included). No one else may open or add to the pipe.
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(
          Widen("D:P(A;;GA;;;" + sid + ")").c_str(), SDDL_REVISION_1, &descriptor, nullptr))
    return Fail(why, "cannot make the pipe's access list");
  SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor, FALSE};
  const std::wstring path = PipePath(fullName);
  // A pipe of that name already there is someone's: refused before it is
  // touched. FILE_FLAG_FIRST_PIPE_INSTANCE below closes the gap between the
  // look and the creation (where the system honours it; Wine does not).
  if (WaitNamedPipeW(path.c_str(), 1) || GetLastError() != ERROR_FILE_NOT_FOUND) {
    LocalFree(descriptor);
    return Fail(why, "the channel's name is taken");
  }
  // The mode, type and instance count the listener's instances ask for too:
  // every instance of a pipe must agree on them.
  HANDLE server = CreateNamedPipeW(
      path.c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
      PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT, PIPE_UNLIMITED_INSTANCES, 0, 0, 0,
      &attributes);
  LocalFree(descriptor);
  if (server == INVALID_HANDLE_VALUE) return Fail(why, "the channel's name is taken");
  server_ = reinterpret_cast<intptr_t>(server);
  // Occupied by ourselves, the first instance takes no one's connection; a
  // client that came between is let go and the connection tried again.
  for (int attempt = 0; attempt < 20; ++attempt) {
    HANDLE client = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                OPEN_EXISTING, 0, nullptr);
    if (client != INVALID_HANDLE_VALUE) {
      client_ = reinterpret_cast<intptr_t>(client);
      return true;
    }
    if (GetLastError() != ERROR_PIPE_BUSY) break;
    DisconnectNamedPipe(server);
  }
  Fail(why, "cannot hold the channel's name");
  Release();
  return false;
}

void ChannelNameClaim::Release() {
  if (client_ != -1) CloseHandle(reinterpret_cast<HANDLE>(client_));
  if (server_ != -1) CloseHandle(reinterpret_cast<HANDLE>(server_));
  client_ = server_ = -1;
}

}  // namespace qx
