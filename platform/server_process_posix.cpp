#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "platform/commandline.h"
#include "platform/server_process.h"

extern char** environ;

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
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  if (!workDir.empty()) posix_spawn_file_actions_addchdir_np(&fa, workDir.c_str());
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none, defaults;
  sigemptyset(&none);
  sigfillset(&defaults);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setpgroup(&attr, 0);
  posix_spawnattr_setflags(&attr,
                           POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);
  pid_t pid = 0;
  const int rc = ::posix_spawn(&pid, argv[0], &fa, &attr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  posix_spawnattr_destroy(&attr);
  if (rc != 0)
    throw std::runtime_error("Failed to execute " + commandLine + " : " + std::strerror(rc));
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
