#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <winsock2.h>
#include <ws2tcpip.h>

#include <windows.h>

#include <bcrypt.h>

#include <mutex>
#include <stdexcept>

#include "platform/port_owner.h"
#include "platform/process.h"
#include "platform/real_platform.h"
#include "platform/tcp_port.h"
#include "platform/wide_win.h"

namespace qx {

ProcessResult RealPlatform::RunProcess(const ProcessRequest& req) {
  return RunProcessNative(req);
}

namespace {
bool WinsockReady() {
  static const bool ready = [] {
    WSADATA data;
    return WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  return ready;
}
}  // namespace

PortProbe RealPlatform::ProbeLoopbackPort(int port) {
  if (!WinsockReady()) return PortProbe::kNoSocket;
  SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (s == INVALID_SOCKET) return PortProbe::kNoSocket;
  // htons would wrap an out-of-range port onto some other, real one: such a
  // port is one nothing can listen on.
  bool ok = false;
  if (IsValidPort(port)) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<u_short>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ok = connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  }
  closesocket(s);
  return ok ? PortProbe::kBusy : PortProbe::kFree;
}

void RealPlatform::SleepMs(int ms) {
  if (ms > 0) Sleep(static_cast<DWORD>(ms));
}

LocalDateTime RealPlatform::LocalNow() {
  SYSTEMTIME t;
  GetLocalTime(&t);
  return LocalDateTime{t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond, t.wMilliseconds};
}

uint64_t RealPlatform::TickCountMs() {
  return GetTickCount64();
}

void RealPlatform::RandomBytes(uint8_t* buf, size_t len) {
  while (len > 0) {
    ULONG chunk = static_cast<ULONG>(len > 0x10000000 ? 0x10000000 : len);
    if (!BCRYPT_SUCCESS(BCryptGenRandom(nullptr, buf, chunk, BCRYPT_USE_SYSTEM_PREFERRED_RNG)))
      throw std::runtime_error("No cryptographic random source");
    buf += chunk;
    len -= chunk;
  }
}

// A GUI program has no console: the first trace line allocates one. Text goes
// in as UTF-16 so the console shows it whatever its code page; when the output
// is not a console (redirected), the UTF-8 bytes are written as they are.
void RealPlatform::ConsoleWrite(const std::string& utf8) {
  static std::mutex m;
  static HANDLE out = INVALID_HANDLE_VALUE;
  std::lock_guard<std::mutex> lock(m);
  if (out == INVALID_HANDLE_VALUE) {
    if (GetConsoleWindow() == nullptr) AllocConsole();
    out = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                      nullptr, OPEN_EXISTING, 0, nullptr);
    if (out == INVALID_HANDLE_VALUE) out = GetStdHandle(STD_OUTPUT_HANDLE);
  }
  if (out == INVALID_HANDLE_VALUE || out == nullptr) return;
  std::wstring w = Widen(utf8);
  DWORD done = 0;
  if (WriteConsoleW(out, w.data(), static_cast<DWORD>(w.size()), &done, nullptr)) return;
  WriteFile(out, utf8.data(), static_cast<DWORD>(utf8.size()), &done, nullptr);
}

std::string RealPlatform::ProgramPath() {
  std::wstring buf(MAX_PATH, L'\0');
  for (;;) {
    DWORD n = GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
    if (n == 0) return {};
    if (n < buf.size()) {
      buf.resize(n);
      return Narrow(buf);
    }
    buf.resize(buf.size() * 2);
  }
}

std::string RealPlatform::DescribePortOwner(int port) {
  return DescribePortOwnerNative(port);
}

}  // namespace qx
