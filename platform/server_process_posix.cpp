#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "platform/commandline.h"
#include "platform/server_process.h"

namespace qx {

namespace {

class PosixServer : public ServerProcess {
 public:
  explicit PosixServer(pid_t pid) : pid_(pid) {}
  ~PosixServer() override {
    // Never left behind: an owner that goes ends what it started.
    if (Running()) {
      EndHard();
    }
  }
  bool Running() override {
    if (ended_) return false;
    int status = 0;
    const pid_t r = ::waitpid(pid_, &status, WNOHANG);
    if (r == pid_) {
      ended_ = true;
      exit_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    } else if (r < 0 && errno == ECHILD) {
      ended_ = true;
    }
    return !ended_;
  }
  int ExitCode() override { return Running() ? -1 : exit_; }
  void AskToEnd() override {
    if (Running()) ::kill(pid_, SIGTERM);
  }
  void EndHard() override {
    if (!Running()) return;
    // Its own process group: whatever it started goes with it.
    ::kill(-pid_, SIGKILL);
    ::kill(pid_, SIGKILL);
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    ended_ = true;
    exit_ = 128 + SIGKILL;
  }
  long Id() const override { return static_cast<long>(pid_); }

 private:
  pid_t pid_;
  bool ended_ = false;
  int exit_ = -1;
};

}  // namespace

std::unique_ptr<ServerProcess> StartServerProcess(const std::string& commandLine,
                                                  const std::string& workDir) {
  std::vector<std::string> args = SplitCommandLine(commandLine);
  if (args.empty()) throw std::runtime_error("no program to start");
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const pid_t parent = ::getpid();
  // A pipe closed on exec tells the parent whether the exec worked.
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0)
    throw std::runtime_error("pipe: " + std::string(std::strerror(errno)));
  const pid_t pid = ::fork();
  if (pid < 0) {
    ::close(report[0]);
    ::close(report[1]);
    throw std::runtime_error("fork: " + std::string(std::strerror(errno)));
  }
  if (pid == 0) {
    // Only async-signal-safe calls from here on. The server ends in order
    // (SIGTERM) when its owner dies, however it died: a step's server must
    // never hold the data folder after the repair is gone.
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (::getppid() != parent) ::_exit(127);
    ::setpgid(0, 0);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    const int null = ::open("/dev/null", O_RDWR);
    if (null >= 0) {
      ::dup2(null, 0);
      ::dup2(null, 1);
      ::dup2(null, 2);
    }
    if (!workDir.empty() && ::chdir(workDir.c_str()) != 0) {
      const int e = errno;
      (void)!::write(report[1], &e, sizeof e);
      ::_exit(127);
    }
    ::execv(argv[0], argv.data());
    const int e = errno;
    (void)!::write(report[1], &e, sizeof e);
    ::_exit(127);
  }
  ::close(report[1]);
  int childErrno = 0;
  ssize_t n;
  while ((n = ::read(report[0], &childErrno, sizeof childErrno)) < 0 && errno == EINTR) {
  }
  ::close(report[0]);
  if (n == static_cast<ssize_t>(sizeof childErrno)) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    throw std::runtime_error("Failed to execute " + commandLine + " : " +
                             std::strerror(childErrno));
  }
  return std::make_unique<PosixServer>(pid);
}

LocalEndpoint LocalOnlyEndpoint(const std::string& mysqlFolder) {
  LocalEndpoint e;
  e.socket = mysqlFolder + "repair.sock";
  e.serverSwitches = {"--skip-networking", "--socket=" + e.socket};
  e.clientSwitches = {"--protocol=SOCKET", "--socket=" + e.socket};
  return e;
}

}  // namespace qx
