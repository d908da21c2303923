#include <windows.h>

#include "platform/service_state.h"
#include "platform/wide_win.h"

namespace qx {

namespace {

// Closes a service manager handle on every way out.
struct ScHandle {
  SC_HANDLE h;
  explicit ScHandle(SC_HANDLE handle) : h(handle) {}
  ~ScHandle() {
    if (h) CloseServiceHandle(h);
  }
  ScHandle(const ScHandle&) = delete;
  ScHandle& operator=(const ScHandle&) = delete;
};

}  // namespace

std::optional<ServiceManagerReading> AskServiceManager(const std::string& serviceName) {
  ServiceManagerReading r;
  // Connect and query-status rights only: an unelevated qxctl watch gets them
  // too, and nothing here could change a service by mistake.
  ScHandle scm(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT));
  if (!scm.h) {
    r.error = static_cast<int>(GetLastError());
    return r;
  }
  ScHandle svc(OpenServiceW(scm.h, Widen(serviceName).c_str(), SERVICE_QUERY_STATUS));
  if (!svc.h) {
    const DWORD err = GetLastError();
    // A service that is not registered is an answer, not a failure.
    if (err != ERROR_SERVICE_DOES_NOT_EXIST) r.error = static_cast<int>(err);
    return r;
  }
  SERVICE_STATUS_PROCESS status{};
  DWORD needed = 0;
  if (!QueryServiceStatusEx(svc.h, SC_STATUS_PROCESS_INFO, reinterpret_cast<LPBYTE>(&status),
                            sizeof status, &needed)) {
    r.error = static_cast<int>(GetLastError());
    return r;
  }
  r.exists = true;
  r.state = status.dwCurrentState;
  return r;
}

}  // namespace qx
