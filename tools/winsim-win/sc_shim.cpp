// sc.exe placed beside qxctl.exe for the flow checks under Wine. It stands in
// for what Wine's own sc.exe lacks: "qc" (Wine's exits 1 and prints nothing)
// and the 1060 error text of "query" for a service the manager does not know
// (Wine's prints nothing). Every other call goes to the system's sc.exe
// unchanged. Windows searches the program's own folder first, so qxctl finds
// this one. Nothing of it ships.
#include "winsim_win.h"

namespace {

using namespace winsim;

const char kNoSuchService[] =
    "The specified service does not exist as an installed service.\r\n\r\n";

// The type is a set of bits, so each is tested with & and further bits do not hide the name: 16
// and 272 (16 + 256) both read WIN32_OWN_PROCESS. The number is printed in decimal.
std::string TypeText(DWORD t) {
  if (t & SERVICE_WIN32_OWN_PROCESS) return std::to_string(t) + "  WIN32_OWN_PROCESS";
  if (t & SERVICE_WIN32_SHARE_PROCESS) return std::to_string(t) + "  WIN32_SHARE_PROCESS";
  return std::to_string(t);
}

std::string StartText(DWORD s) {
  // Indexed by the start value, in Windows' order from 0 to 4: 2 gives "2   AUTO_START". A larger
  // value is printed without a name.
  const char* names[] = {"BOOT_START", "SYSTEM_START", "AUTO_START", "DEMAND_START", "DISABLED"};
  return std::to_string(s) + "   " + (s < 5 ? names[s] : "");
}

int QueryConfig(const std::string& name) {
  SC_HANDLE scm = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT);
  if (!scm) {
    Out("[SC] OpenSCManager FAILED " + std::to_string(GetLastError()) + ":\r\n\r\n");
    return static_cast<int>(GetLastError());
  }
  SC_HANDLE svc = OpenServiceW(scm, Widen(name).c_str(), SERVICE_QUERY_CONFIG);
  if (!svc) {
    // Kept before the handle is closed, as that call may change the last error. It serves as both
    // the printed number and the exit code.
    const DWORD err = GetLastError();
    CloseServiceHandle(scm);
    Out("[SC] OpenService FAILED " + std::to_string(err) + ":\r\n\r\n" +
        (err == ERROR_SERVICE_DOES_NOT_EXIST ? kNoSuchService : "\r\n"));
    return static_cast<int>(err);
  }
  DWORD need = 0;
  // Called without a buffer to learn the size: `need` covers the structure and the strings its
  // pointers lead to. Those strings lie in `buf`, which must live until the text is printed.
  QueryServiceConfigW(svc, nullptr, 0, &need);
  std::string buf(need + 16, '\0');
  auto* cfg = reinterpret_cast<QUERY_SERVICE_CONFIGW*>(buf.data());
  int rc = 0;
  if (!QueryServiceConfigW(svc, cfg, need, &need)) {
    rc = static_cast<int>(GetLastError());
    Out("[SC] QueryServiceConfig FAILED " + std::to_string(rc) + ":\r\n\r\n");
  } else {
    // A null pointer becomes empty text; a std::wstring must not be built from null.
    auto text = [](const wchar_t* w) { return w ? Narrow(w) : std::string(); };
    Out("[SC] QueryServiceConfig SUCCESS\r\n\r\nSERVICE_NAME: " + name +
        "\r\n        TYPE               : " + TypeText(cfg->dwServiceType) +
        "\r\n        START_TYPE         : " + StartText(cfg->dwStartType) +
        "\r\n        ERROR_CONTROL      : " + std::to_string(cfg->dwErrorControl) +
        "   NORMAL\r\n        BINARY_PATH_NAME   : " + text(cfg->lpBinaryPathName) +
        "\r\n        LOAD_ORDER_GROUP   : " + text(cfg->lpLoadOrderGroup) +
        "\r\n        TAG                : " + std::to_string(cfg->dwTagId) +
        "\r\n        DISPLAY_NAME       : " + text(cfg->lpDisplayName) +
        "\r\n        DEPENDENCIES       : \r\n        SERVICE_START_NAME : " +
        text(cfg->lpServiceStartName) + "\r\n");
  }
  CloseServiceHandle(svc);
  CloseServiceHandle(scm);
  return rc;
}

// The manager does not know the service: Windows' text and exit code.
bool QueryOfUnknown(const std::string& name) {
  // True only when the 1060 text was printed. In every other case, including a manager that cannot
  // be opened, nothing is printed and main passes the call on.
  SC_HANDLE scm = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT);
  if (!scm) return false;
  SC_HANDLE svc = OpenServiceW(scm, Widen(name).c_str(), SERVICE_QUERY_STATUS);
  // The error has to be read right after the failed open, before the handles are closed.
  const bool unknown = !svc && GetLastError() == ERROR_SERVICE_DOES_NOT_EXIST;
  if (svc) CloseServiceHandle(svc);
  CloseServiceHandle(scm);
  if (unknown)
    Out(std::string("[SC] EnumQueryServicesStatus:OpenService FAILED 1060:\r\n\r\n") +
        kNoSuchService);
  return unknown;
}

int PassOn() {
  wchar_t sys[MAX_PATH];
  GetSystemDirectoryW(sys, MAX_PATH);
  // The full path matters: a bare "sc.exe" would find this program again. The tail is taken raw,
  // so quotes inside a binPath= value arrive exactly as the caller wrote them.
  std::wstring line = L"\"" + std::wstring(sys) + L"\\sc.exe\" " + RawArgumentTail();
  STARTUPINFOW si{};
  si.cb = sizeof si;
  // Hands the child this program's own streams, so its output reaches the caller directly. This
  // needs handle inheritance, the TRUE in CreateProcessW.
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  si.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
  si.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION pi{};
  // CreateProcessW may write into the command line, so it gets the string's own buffer and not a
  // constant.
  if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si,
                      &pi)) {
    Err("sc shim: cannot run the system's sc.exe (" + std::to_string(GetLastError()) + ")\r\n");
    return 1;
  }
  WaitForSingleObject(pi.hProcess, INFINITE);
  // Stays 1 if the exit code cannot be read.
  DWORD code = 1;
  GetExitCodeProcess(pi.hProcess, &code);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return static_cast<int>(code);
}

}  // namespace

int main() {
  LogInvocation();
  const auto args = Args();
  // Only the plain form with one name is answered here; a "qc" with further arguments goes to the
  // system's program.
  if (args.size() == 3 && Lower(args[1]) == "qc") return QueryConfig(args[2]);
  if (args.size() == 3 && Lower(args[1]) == "query" && QueryOfUnknown(args[2]))
    return ERROR_SERVICE_DOES_NOT_EXIST;
  return PassOn();
}
