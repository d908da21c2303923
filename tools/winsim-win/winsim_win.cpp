#include "winsim_win.h"

#include <shellapi.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <thread>

namespace winsim {

std::wstring Widen(const std::string& utf8) {
  // The conversion call treats a length of 0 as an error, so empty text is answered here.
  if (utf8.empty()) return {};
  // The first call only counts, the second fills. The length is passed in, so no terminator is
  // counted or written.
  int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring w(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), w.data(), n);
  return w;
}

std::string Narrow(const std::wstring& utf16) {
  if (utf16.empty()) return {};
  // The count is in bytes, not characters: one é in UTF-16 needs two here.
  int n = WideCharToMultiByte(CP_UTF8, 0, utf16.data(), static_cast<int>(utf16.size()), nullptr, 0,
                              nullptr, nullptr);
  std::string s(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, utf16.data(), static_cast<int>(utf16.size()), s.data(), n,
                      nullptr, nullptr);
  return s;
}

// Starts with the program name, so callers read their switches from index 1. Taken from the wide
// command line, so names outside the system's code page survive.
std::vector<std::string> Args() {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  std::vector<std::string> out;
  for (int i = 0; i < argc; ++i) out.push_back(Narrow(argv[i]));
  // One call frees the array and its strings, which were allocated as a single block.
  LocalFree(argv);
  return out;
}

// The command line behind the program name, with its quoting untouched: "C:\my dir\sc.exe" query X
// gives query X.
std::wstring RawArgumentTail() {
  const wchar_t* p = GetCommandLineW();
  // The program name ends at the closing quote, or at the first blank.
  if (*p == L'"') {
    ++p;
    while (*p && *p != L'"') ++p;
    if (*p) ++p;
  } else {
    while (*p && *p != L' ' && *p != L'\t') ++p;
  }
  while (*p == L' ' || *p == L'\t') ++p;
  return p;
}

std::string ExePath() {
  wchar_t buf[32768];
  DWORD n = GetModuleFileNameW(nullptr, buf, 32768);
  return Narrow(std::wstring(buf, n));
}

// C:\a\b gives C:\a, then C:, then "."; a path without a separator gives ".". Loops that climb
// upwards rely on these ends.
std::string FolderOf(const std::string& path) {
  size_t cut = path.find_last_of("\\/");
  return cut == std::string::npos ? "." : path.substr(0, cut);
}

// Fills up to two digits but cuts nothing: 7 gives "07", 12 gives "12".
std::string TwoDigits(int n) {
  return (n < 10 ? "0" : "") + std::to_string(n);
}

// Climbs from the program's folder to the first one that holds winsim\state. From C:\w\bin it
// tries C:\w\bin, then C:\w, and stops because "C:" is shorter than 3 characters. Without a match
// the program's own folder is used.
std::string StateDir() {
  std::string dir = FolderOf(ExePath());
  for (;;) {
    const std::string cand = dir + "\\winsim\\state";
    DWORD attr = GetFileAttributesW(Widen(cand).c_str());
    if (attr != INVALID_FILE_ATTRIBUTES && (attr & FILE_ATTRIBUTE_DIRECTORY)) return cand;
    const std::string up = FolderOf(dir);
    if (up == dir || up == "." || up.size() < 3) break;
    dir = up;
  }
  return FolderOf(ExePath());
}

// `name` may include a subfolder, which is made first. A log that cannot be opened is passed over
// silently, so the program still does its work.
void AppendState(const std::string& name, const std::string& line) {
  const std::string path = StateDir() + "\\" + name;
  MakeDirs(FolderOf(path));
  // With append access alone each write goes to the end of the file, and the sharing flags let
  // several programs keep the log open at once.
  HANDLE h = CreateFileW(Widen(path).c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                         nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return;
  const std::string text = line + "\r\n";
  DWORD put = 0;
  WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &put, nullptr);
  CloseHandle(h);
}

void LogInvocation() {
  AppendState("commands.log", Narrow(GetCommandLineW()));
}

namespace {
void WriteStd(DWORD which, const std::string& bytes) {
  HANDLE h = GetStdHandle(which);
  // A process may have no such stream, as when it runs as a service; the text is then dropped.
  if (h == nullptr || h == INVALID_HANDLE_VALUE) return;
  size_t done = 0;
  // A write may take only part of the bytes, so it goes on from there. A write of 0 bytes ends the
  // loop, which would otherwise never finish.
  while (done < bytes.size()) {
    DWORD put = 0;
    if (!WriteFile(h, bytes.data() + done, static_cast<DWORD>(bytes.size() - done), &put,
                   nullptr) ||
        put == 0)
      return;
    done += put;
  }
}
}  // namespace

void Out(const std::string& bytes) {
  WriteStd(STD_OUTPUT_HANDLE, bytes);
}
void Err(const std::string& bytes) {
  WriteStd(STD_ERROR_HANDLE, bytes);
}

// False means the file could not be opened, and `text` keeps its old content. An empty file gives
// true and empty text.
bool ReadFileText(const std::string& path, std::string& text) {
  HANDLE h = CreateFileW(Widen(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                         nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  text.clear();
  char buf[65536];
  DWORD got = 0;
  while (ReadFile(h, buf, sizeof buf, &got, nullptr) && got > 0) text.append(buf, got);
  CloseHandle(h);
  return true;
}

bool WriteFileText(const std::string& path, const std::string& text) {
  // Replaces an existing file. Sharing is 0, so the open fails while another program has the file
  // open.
  HANDLE h = CreateFileW(Widen(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  DWORD put = 0;
  const bool ok = WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &put, nullptr) &&
                  put == text.size();
  CloseHandle(h);
  return ok;
}

bool MakeDirs(const std::string& path) {
  if (path.empty()) return false;
  DWORD attr = GetFileAttributesW(Widen(path).c_str());
  // An existing path counts as success only if it is a folder; a file of that name gives false.
  if (attr != INVALID_FILE_ATTRIBUTES) return (attr & FILE_ATTRIBUTE_DIRECTORY) != 0;
  const std::string up = FolderOf(path);
  if (up != path && up != ".") MakeDirs(up);
  // The parents' results are ignored, because this call fails if one is missing. "Already exists"
  // covers another process making the folder in the meantime.
  return CreateDirectoryW(Widen(path).c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::string cur;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' || text[i] == '\n') {
      out.push_back(cur);
      cur.clear();
      // Takes \r\n as one break: "a\r\n\nb" gives "a", "" and "b". A break at the very end adds no
      // empty line.
      if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      cur += text[i];
    }
  }
  if (!cur.empty()) out.push_back(cur);
  return out;
}

std::string Trim(const std::string& s) {
  // Only blanks and tabs go; line breaks stay.
  size_t b = s.find_first_not_of(" \t");
  if (b == std::string::npos) return {};
  size_t e = s.find_last_not_of(" \t");
  return s.substr(b, e - b + 1);
}

std::string Lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

namespace {
bool WinsockUp() {
  // The static runs WSAStartup once per process, even with several threads; later calls get the
  // first result.
  static const bool up = [] {
    WSADATA d;
    return WSAStartup(MAKEWORD(2, 2), &d) == 0;
  }();
  return up;
}
}  // namespace

bool LoopbackAnswers(int port) {
  // The range is checked first because the cast to 16 bits would wrap: 65616 would become port 80.
  if (!WinsockUp() || port < 1 || port > 65535) return false;
  SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (s == INVALID_SOCKET) return false;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<u_short>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool ok = connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  closesocket(s);
  return ok;
}

// ---- the service -------------------------------------------------------

namespace {

struct ServiceRun {
  std::function<bool(int&, std::string&)> portOf;
  bool http = false;
  SERVICE_STATUS_HANDLE handle = nullptr;
  SERVICE_STATUS status{};
  HANDLE stopEvent = nullptr;
  std::string name;
  ServiceHooks hooks;
};
// The handler is registered with a null context, so the callbacks reach their data through this
// pointer. It is null until RunAsService runs.
ServiceRun* g_run = nullptr;

void Report(DWORD state, DWORD exitCode = NO_ERROR, DWORD specific = 0) {
  g_run->status.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
  g_run->status.dwCurrentState = state;
  // A stop is accepted only while running, when the stop event exists and ServiceMain waits on it
  // or is about to.
  g_run->status.dwControlsAccepted = state == SERVICE_RUNNING ? SERVICE_ACCEPT_STOP : 0;
  g_run->status.dwWin32ExitCode = exitCode;
  g_run->status.dwServiceSpecificExitCode = specific;
  g_run->status.dwWaitHint = state == SERVICE_START_PENDING ? 3000 : 0;
  SetServiceStatus(g_run->handle, &g_run->status);
}

DWORD WINAPI Control(DWORD code, DWORD, void*, void*) {
  if (code == SERVICE_CONTROL_STOP || code == SERVICE_CONTROL_SHUTDOWN) {
    // Reported before the event is set, so that ServiceMain's final "stopped" cannot be overtaken
    // by this "pending".
    Report(SERVICE_STOP_PENDING);
    SetEvent(g_run->stopEvent);
    return NO_ERROR;
  }
  return code == SERVICE_CONTROL_INTERROGATE ? NO_ERROR : ERROR_CALL_NOT_IMPLEMENTED;
}

void Log(const std::string& line) {
  AppendState("servers\\" + Lower(g_run->name) + ".log", line);
}

// Runs on its own thread and serves one client at a time, until ServiceMain closes the listener.
void Serve(SOCKET listener) {
  static const char kReply[] =
      "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: 44\r\nConnection: "
      "close\r\n\r\n<html><body>stand-in web server</body></html>";
  for (;;) {
    SOCKET c = accept(listener, nullptr, nullptr);
    if (c == INVALID_SOCKET) return;  // closed by the stop
    if (g_run->http) {
      char buf[4096];
      // The request is read before the reply, because closing a socket with unread data can reset
      // the connection and lose the reply.
      recv(c, buf, sizeof buf, 0);
      send(c, kReply, static_cast<int>(sizeof kReply - 1), 0);
    } else {
      // The first packet a MySQL server sends: its length, sequence 0,
      // protocol version 10 and the version text; the panel asks no more.
      static const char kGreeting[] =
          "\x11\0\0\0\x0a"
          "5.7.44-winsim\0\0\0";
      // The size comes from the array, less its terminator; a string length would stop at the
      // first zero byte.
      send(c, kGreeting, static_cast<int>(sizeof kGreeting - 1), 0);
    }
    closesocket(c);
  }
}

void WINAPI ServiceMain(DWORD argc, wchar_t** argv) {
  g_run->name = argc > 0 ? Narrow(argv[0]) : "service";
  g_run->handle = RegisterServiceCtrlHandlerExW(argc > 0 ? argv[0] : L"", Control, nullptr);
  if (!g_run->handle) return;
  // Manual reset: once set, the event stays set, so a stop that comes before the wait is not lost.
  g_run->stopEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  Report(SERVICE_START_PENDING);

  int port = 0;
  std::string why;
  if (!g_run->portOf(port, why)) {
    Log("start failed: " + why);
    // The service's own codes: 1 when no port was found, 2 when the port could not be opened.
    Report(SERVICE_STOPPED, ERROR_SERVICE_SPECIFIC_ERROR, 1);
    return;
  }
  SOCKET s = INVALID_SOCKET;
  if (WinsockUp()) s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  BOOL exclusive = TRUE;
  if (s != INVALID_SOCKET)
    setsockopt(s, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&exclusive),
               sizeof exclusive);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<u_short>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (s == INVALID_SOCKET || bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
      listen(s, 64) != 0) {
    Log("start failed: could not bind to address 127.0.0.1:" + std::to_string(port) + " (" +
        std::to_string(WSAGetLastError()) + ")");
    if (s != INVALID_SOCKET) closesocket(s);
    Report(SERVICE_STOPPED, ERROR_SERVICE_SPECIFIC_ERROR, 2);
    return;
  }
  Log("listening on 127.0.0.1:" + std::to_string(port));
  // The hook and the log line come before the running report, so a caller who waits for that state
  // finds them already written.
  if (g_run->hooks.running) g_run->hooks.running();
  Report(SERVICE_RUNNING);
  // The socket already listens, so clients that connect before this thread accepts wait in the
  // queue.
  std::thread server(Serve, s);
  WaitForSingleObject(g_run->stopEvent, INFINITE);
  // Closing the listener makes the blocked accept fail, which ends Serve. Without it the join
  // below would wait for ever.
  closesocket(s);
  server.join();
  // Runs when no client is being served any more, and before the stopped report, after which the
  // process may end.
  if (g_run->hooks.stopping) g_run->hooks.stopping();
  Log("stopped");
  Report(SERVICE_STOPPED);
}

}  // namespace

bool RunAsService(std::function<bool(int& port, std::string& why)> portOf, bool http,
                  ServiceHooks hooks) {
  // Static, so the callbacks on the service's threads find it alive for as long as the process
  // runs.
  static ServiceRun run;
  run.portOf = std::move(portOf);
  run.http = http;
  run.hooks = std::move(hooks);
  g_run = &run;
  // Windows ignores the table's name for a service with a process of its own; ServiceMain gets the
  // real one as its first argument.
  wchar_t empty[] = L"";
  SERVICE_TABLE_ENTRYW table[] = {{empty, ServiceMain}, {nullptr, nullptr}};
  // Blocks until the service has stopped. If the service manager did not start this process, it
  // fails at once and the caller can print its usage.
  return StartServiceCtrlDispatcherW(table) != 0;
}

// Empty text means success, otherwise it is the decimal error code, such as "1073" for a name
// already in use. The name doubles as the display name.
std::string InstallService(const std::string& name, const std::string& binaryPath) {
  SC_HANDLE scm = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CREATE_SERVICE);
  if (!scm) return std::to_string(GetLastError());
  // Started on demand: the suite's prefix must not start a stale service at boot.
  SC_HANDLE svc =
      CreateServiceW(scm, Widen(name).c_str(), Widen(name).c_str(), SERVICE_ALL_ACCESS,
                     SERVICE_WIN32_OWN_PROCESS, SERVICE_DEMAND_START, SERVICE_ERROR_NORMAL,
                     Widen(binaryPath).c_str(), nullptr, nullptr, nullptr, nullptr, nullptr);
  const DWORD err = svc ? 0 : GetLastError();
  if (svc) CloseServiceHandle(svc);
  CloseServiceHandle(scm);
  return err ? std::to_string(err) : std::string();
}

std::string RemoveService(const std::string& name) {
  SC_HANDLE scm = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT);
  if (!scm) return std::to_string(GetLastError());
  SC_HANDLE svc = OpenServiceW(scm, Widen(name).c_str(), DELETE);
  DWORD err = 0;
  // The error is read before the handles are closed. Windows only marks the service here: one that
  // still runs disappears after it has stopped and its open handles are closed.
  if (!svc || !DeleteService(svc)) err = GetLastError();
  if (svc) CloseServiceHandle(svc);
  CloseServiceHandle(scm);
  return err ? std::to_string(err) : std::string();
}

}  // namespace winsim
