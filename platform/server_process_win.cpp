#include <windows.h>

#include <stdexcept>

#include "platform/server_process.h"
#include "platform/wide_win.h"

namespace qx {

namespace {

class WinServer : public ServerProcess {
 public:
  WinServer(HANDLE process, HANDLE job, DWORD pid) : process_(process), job_(job), pid_(pid) {}
  ~WinServer() override {
    if (Running()) EndHard();
    CloseHandle(process_);
    if (job_) CloseHandle(job_);
  }
  bool Running() override { return WaitForSingleObject(process_, 0) == WAIT_TIMEOUT; }
  int ExitCode() override {
    DWORD code = 0;
    if (Running() || !GetExitCodeProcess(process_, &code)) return -1;
    return static_cast<int>(code);
  }
  void AskToEnd() override {
    // What the service manager's stop does inside mysqld: it waits on this
    // event and shuts down in order when it is set.
    const std::wstring name = L"MySQLShutdown" + std::to_wstring(pid_);
    if (HANDLE ev = OpenEventW(EVENT_MODIFY_STATE, FALSE, name.c_str())) {
      SetEvent(ev);
      CloseHandle(ev);
    }
  }
  void EndHard() override {
    if (job_) TerminateJobObject(job_, 1);
    TerminateProcess(process_, 1);
    WaitForSingleObject(process_, 5000);
  }
  long Id() const override { return static_cast<long>(pid_); }

 private:
  HANDLE process_;
  HANDLE job_;
  DWORD pid_;
};

}  // namespace

std::unique_ptr<ServerProcess> StartServerProcess(const std::string& commandLine,
                                                  const std::string& workDir) {
  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESHOWWINDOW;
  si.wShowWindow = SW_HIDE;
  std::wstring cmd = Widen(commandLine);
  std::wstring dir = Widen(workDir);
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, FALSE,
                      CREATE_NO_WINDOW | CREATE_SUSPENDED, nullptr,
                      dir.empty() ? nullptr : dir.c_str(), &si, &pi))
    throw std::runtime_error("Failed to execute " + commandLine + " : " +
                             std::to_string(GetLastError()));
  // A job ends with our handle: a server of a step never outlives the step's owner.
  HANDLE job = CreateJobObjectW(nullptr, nullptr);
  if (job) {
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION info{};
    info.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    SetInformationJobObject(job, JobObjectExtendedLimitInformation, &info, sizeof info);
    if (!AssignProcessToJobObject(job, pi.hProcess)) {
      CloseHandle(job);
      job = nullptr;
    }
  }
  ResumeThread(pi.hThread);
  CloseHandle(pi.hThread);
  return std::make_unique<WinServer>(pi.hProcess, job, pi.dwProcessId);
}

LocalEndpoint LocalOnlyEndpoint(const std::string& mysqlFolder) {
  (void)mysqlFolder;
  LocalEndpoint e;
  // A pipe of its own: a service of another stack may hold the default one.
  e.socket = "QuorixRepair" + std::to_string(GetCurrentProcessId());
  e.serverSwitches = {"--skip-networking", "--enable-named-pipe", "--socket=" + e.socket};
  e.clientSwitches = {"--protocol=PIPE", "--socket=" + e.socket};
  return e;
}

}  // namespace qx
