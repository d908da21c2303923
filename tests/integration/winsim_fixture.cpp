#include "winsim_fixture.h"

#include "config/user_settings.h"

#include "config/layout.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

extern char** environ;

namespace qx::test {

namespace fs = std::filesystem;

std::string WinsimDir() {
  return QX_WINSIM_DIR;
}
std::string SourceDir() {
  return QX_SOURCE_DIR;
}

// A zero or negative wait is recorded but does not move the clock. Three waits of 100 put
// TickCountMs 300 ahead at once.
void ZeroSleepPlatform::SleepMs(int ms) {
  sleeps.push_back(ms);
  if (ms > 0) slept += static_cast<uint64_t>(ms);
}

// Adding the skipped time lets a loop that sleeps until a deadline still reach it, although its
// sleeps return immediately.
uint64_t ZeroSleepPlatform::TickCountMs() {
  return RealPlatform::TickCountMs() + slept;
}

std::string ZeroSleepPlatform::DescribePortOwner(int port) {
  // A lookup with operator[] would add an empty name for the port, and later calls would then
  // return that instead of the system's answer.
  const auto named = portOwners.find(port);
  return named == portOwners.end() ? RealPlatform::DescribePortOwner(port) : named->second;
}

namespace {

// A log that does not exist yet reads as no lines.
std::vector<std::string> ReadLinesOf(const std::string& path) {
  std::vector<std::string> lines;
  std::ifstream in(path, std::ios::binary);
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

// The processes besides this one that belong to the world in stateDir: every
// stand-in, and every program a test started, carries the state folder in its
// environment, and hands it on to what it starts.
std::vector<pid_t> ProcessesOfWorld(const std::string& stateDir) {
  // Compared with the whole variable, so a state folder whose path merely begins with this one
  // does not match.
  const std::string mark = "QX_WINSIM_STATE=" + stateDir;
  std::vector<pid_t> pids;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator("/proc", ec)) {
    const std::string name = entry.path().filename().string();
    // Process folders have all-digit names; the test also keeps std::stol from throwing on the
    // other entries of /proc.
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    const pid_t pid = static_cast<pid_t>(std::stol(name));
    // Without this the caller's SIGKILL could end the test program itself.
    if (pid == ::getpid()) continue;
    std::ifstream in(entry.path() / "environ", std::ios::binary);
    // Entries in environ are separated by NUL bytes. A process that has gone, or whose file may
    // not be read, yields no entries and is passed over.
    for (std::string var; std::getline(in, var, '\0');) {
      if (var == mark) {
        pids.push_back(pid);
        break;
      }
    }
  }
  return pids;
}

// Ends what is left of the world's processes. A program killed by its test
// (a window ended in the middle of its start-up) leaves the tool it was
// running behind, and that tool would write into the state folder after the
// installation folder is gone, making it anew.
void EndProcessesOfWorld(const std::string& stateDir) {
  // Each round scans anew, since a process may have started another between the scan and the kill.
  // The pauses add up to about two seconds before the test is failed.
  for (int round = 0; round < 100; ++round) {
    const std::vector<pid_t> pids = ProcessesOfWorld(stateDir);
    if (pids.empty()) return;
    // A killed child of ours that nobody reaps yet shows an empty
    // environment, so it is not found again; its reaping is its owner's.
    for (pid_t pid : pids) ::kill(pid, SIGKILL);
    ::usleep(20 * 1000);
  }
  ADD_FAILURE() << "processes of the stand-in world would not end";
}

std::string Trim(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ')) s.pop_back();
  return s;
}

}  // namespace

// Remembers the earlier value for TearDown. A variable that was absent goes into a list of its
// own, because setting it to an empty text would not be the same as removing it.
void WinsimTest::SetEnv(const std::string& name, const std::string& value) {
  const char* old = std::getenv(name.c_str());
  if (old)
    savedEnv_.emplace_back(name, old);
  else
    unsetEnv_.push_back(name);
  ::setenv(name.c_str(), value.c_str(), 1);
}

void WinsimTest::UnsetEnv(const std::string& name) {
  if (const char* old = std::getenv(name.c_str())) {
    savedEnv_.emplace_back(name, old);
    ::unsetenv(name.c_str());
  }
}

void WinsimTest::SetUp() {
  // Read here and not in a constructor, where the virtual call would not reach a derived class's
  // Options().
  const WinsimOptions opt = Options();

  folder_ = std::make_unique<TempDir>("qxit_");
  root = folder_->Location();
  // Servers started as root drop to another user; they must reach the files.
  ::chmod(folder_->path().c_str(), 0755);
  stateDir = root + "winsim/state";
  binDir = root + "winsim/bin";

  webPort = opt.webPort == 0 ? FreePort() : opt.webPort;
  // FreePort closes its socket before it returns, so two calls may give the same number; the loop
  // below draws again until the ports differ.
  dbPort = opt.dbPort == 0 ? FreePort() : opt.dbPort;
  while (opt.dbPort == 0 && dbPort == webPort) dbPort = FreePort();

  const char* oldPath = std::getenv("PATH");
  // /usr/bin ahead of the user's PATH: "env python3" then finds the system's
  // interpreter directly rather than through a version-manager shim.
  SetEnv("PATH", binDir + ":/usr/bin:/bin:" + (oldPath ? oldPath : ""));
  // ProcessesOfWorld searches for exactly this name and value, so the two places must change
  // together.
  SetEnv("QX_WINSIM_STATE", stateDir);
  SetEnv("QX_WINSIM_MODE", opt.mode);
  // The stand-ins' compiled modules go below this installation, so the
  // source tree stays clean and each call does not compile them again. A
  // user's PYTHONDONTWRITEBYTECODE would keep them from being written at
  // all, and every call would compile the whole library afresh: twice the
  // processor time of a call, over the thousands of calls a test run makes.
  SetEnv("PYTHONPYCACHEPREFIX", root + "winsim/pycache");
  UnsetEnv("PYTHONDONTWRITEBYTECODE");
  // Simulated servers end with this process should a test die before TearDown.
  SetEnv("QX_WINSIM_OWNER_PID", std::to_string(::getpid()));

  std::vector<std::string> args = {"python3", WinsimDir() + "/make_install.py", root};
  // The flag is repeated for each entry: two programs a and b give --program a --program b.
  for (const auto& p : opt.programs) args.insert(args.end(), {"--program", p});
  if (opt.allInOne) args.push_back("--all-in-one");
  if (opt.linuxTemplates) args.push_back("--linux-templates");
  if (!opt.product) args.push_back("--no-product");
  for (const auto& i : opt.ini) args.insert(args.end(), {"--ini", i});
  // The switch takes both numbers, so it is left out as soon as either option is negative.
  if (opt.webPort >= 0 && opt.dbPort >= 0) {
    args.insert(args.end(), {"--ports", std::to_string(webPort), std::to_string(dbPort)});
  } else {
    webPort = opt.webPort < 0 ? 80 : webPort;
    dbPort = opt.dbPort < 0 ? 3306 : dbPort;
  }
  if (!opt.userConfigJson.empty()) args.insert(args.end(), {"--user-config", opt.userConfigJson});
  ToolRun made = RunTool(args);
  // A failure here returns with rt still null. GoogleTest then skips the test body but still calls
  // TearDown.
  ASSERT_EQ(made.exitCode, 0) << "make_install failed:\n" << made.out << made.err;

  platform.programPath = root + "QuorixRunner";
  rt = std::make_unique<Runtime>(platform, ui);
}

// Also runs after a SetUp that failed or skipped early, hence the checks for empty paths and a
// null folder_.
void WinsimTest::TearDown() {
  rt.reset();
  if (!root.empty()) {
    ToolRun stopped = RunTool({"python3", WinsimDir() + "/winsim_ctl.py", "stop-all"});
    EXPECT_EQ(stopped.exitCode, 0) << "a simulated server did not stop:\n" << stopped.err;
  }
  // Comes after stop-all, so that command is judged on servers it had to stop itself, not on ones
  // already killed.
  if (!stateDir.empty()) EndProcessesOfWorld(stateDir);
  for (auto& [port, fd] : heldPorts_) ::close(fd);
  heldPorts_.clear();
  // Newest first: if a variable was set twice, its oldest value is written last and stays.
  for (auto it = savedEnv_.rbegin(); it != savedEnv_.rend(); ++it)
    ::setenv(it->first.c_str(), it->second.c_str(), 1);
  // After the loop above, so a variable that was absent at first and then set twice ends up absent
  // again.
  for (const auto& n : unsetEnv_) ::unsetenv(n.c_str());
  savedEnv_.clear();
  unsetEnv_.clear();
  const char* keep = std::getenv("QX_KEEP_WINSIM");
  const bool kept = keep && std::string(keep) == "1";
  if (folder_ && kept) folder_->Keep();
  // Copied now, because the reset below destroys the object that holds the path.
  const std::string made = folder_ ? folder_->path() : std::string();
  folder_.reset();
  if (!made.empty() && !kept) {
    std::error_code ec;
    EXPECT_FALSE(fs::exists(made, ec)) << "the test left its folder behind: " << made;
  }
}

// Needs rt and platform.programPath, so call it after WinsimTest::SetUp.
void WinsimTest::FillOsPaths() {
  rt->records().os.Exe = platform.programPath;
  rt->records().os.Location = root;
  rt->records().os.RunnerLocation = root + "runner/";
  // Built from RunnerLocation, which must be assigned first.
  rt->records().os.ConfigFile = rt->records().os.RunnerLocation + "config.ini";
  rt->records().os.UserConfigFile = rt->records().os.RunnerLocation + "config.user.json";
  rt->records().os.Architecture = "x64";
}

// StageFault("pending", "apacheqx", "3") writes 3 into faults/pending.apacheqx. ClearFault needs
// the same service name, or it looks for a different file.
void WinsimTest::StageFault(const std::string& fault, const std::string& service,
                            const std::string& value) {
  PutFile(stateDir + "/faults/" + fault + (service.empty() ? "" : "." + service), value);
}

void WinsimTest::ClearFault(const std::string& fault, const std::string& service) {
  // With an error code, clearing a fault that was not staged does nothing instead of throwing.
  std::error_code ec;
  fs::remove(stateDir + "/faults/" + fault + (service.empty() ? "" : "." + service), ec);
}

// The exit code is not looked at. Trim removes the line end, so callers can compare the bare word.
std::string WinsimTest::ServiceState(const std::string& name) {
  ToolRun r = RunTool({"python3", WinsimDir() + "/winsim_ctl.py", "state", name});
  return Trim(r.out);
}

std::string WinsimTest::ServiceBinary(const std::string& name) {
  ToolRun r = RunTool({"python3", WinsimDir() + "/winsim_ctl.py", "binary", name});
  return Trim(r.out);
}

void WinsimTest::RegisterService(const std::string& name, const std::string& binaryPath) {
  ToolRun r = RunTool({"python3", WinsimDir() + "/winsim_ctl.py", "register", name, binaryPath});
  // The assertion only leaves this helper; the calling test goes on unless it checks
  // HasFatalFailure().
  ASSERT_EQ(r.exitCode, 0) << r.err;
}

// Tests compare this text exactly with what the world registered, so quotes and spacing matter.
std::string WinsimTest::ApacheBinaryPath() const {
  return "\"" + root + "apache/bin/httpd.exe\" -k runservice";
}

std::string WinsimTest::MysqlBinaryPath() const {
  return "\"" + root + "mysql/bin/mysqld.exe\" --defaults-file=\"" + root +
         "mysql/my.ini\" mysqlqx";
}

void WinsimTest::WriteServerConfigs(int web, int db) {
  WriteText("apache/conf/httpd.conf",
            "ServerRoot \"" + root + "apache\"\r\nListen " + std::to_string(web) + "\r\n");
  WriteText("mysql/my.ini", "[client]\r\nport=" + std::to_string(db) +
                                "\r\n[mysqld]\r\nport=" + std::to_string(db) + "\r\n");
}

// Blocks until both outputs have closed and the program has ended, with no time limit. argv must
// hold at least the program name. If the program cannot be started, exitCode stays -1.
WinsimTest::ToolRun WinsimTest::RunTool(const std::vector<std::string>& argv,
                                        const std::string& stdinText) {
  ToolRun result;
  int in[2], out[2], err[2];
  // Close-on-exec keeps the original pipe ends out of the child; the copies made by dup2 as 0, 1
  // and 2 lack the flag and survive. Otherwise the child would hold the write end of its own input
  // and never see it end.
  if (::pipe2(in, O_CLOEXEC) || ::pipe2(out, O_CLOEXEC) || ::pipe2(err, O_CLOEXEC)) {
    ADD_FAILURE() << "pipe: " << errno;
    return result;
  }
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, in[0], 0);
  posix_spawn_file_actions_adddup2(&fa, out[1], 1);
  posix_spawn_file_actions_adddup2(&fa, err[1], 2);
  std::vector<char*> cargv;
  // The pointers refer to the strings in argv, which outlive the call; the cast only satisfies the
  // C signature.
  for (const auto& a : argv) cargv.push_back(const_cast<char*>(a.c_str()));
  cargv.push_back(nullptr);
  pid_t pid = -1;
  // Returns the error number itself and does not report through errno.
  int rc = ::posix_spawnp(&pid, cargv[0], &fa, nullptr, cargv.data(), environ);
  // The child's pipe ends are closed next, whether or not it started: while this process held a
  // write end, the reads below would never see end of file.
  posix_spawn_file_actions_destroy(&fa);
  ::close(in[0]);
  ::close(out[1]);
  ::close(err[1]);
  if (rc != 0) {
    ::close(in[1]);
    ::close(out[0]);
    ::close(err[0]);
    result.err = "cannot start " + argv[0];
    return result;
  }
  // A reader that has gone away must not kill the test with SIGPIPE.
  struct sigaction ign {
  }, old{};
  // Done after the spawn, since the child would inherit an ignored signal through exec.
  ign.sa_handler = SIG_IGN;
  ::sigaction(SIGPIPE, &ign, &old);
  size_t written = 0;
  while (written < stdinText.size()) {
    ssize_t n = ::write(in[1], stdinText.data() + written, stdinText.size() - written);
    // A program that stops reading its input is no failure in itself; its exit code and output
    // tell the result.
    if (n <= 0) break;
    written += static_cast<size_t>(n);
  }
  ::close(in[1]);
  ::sigaction(SIGPIPE, &old, nullptr);
  // Both streams are watched together. Reading one to its end first could hang once the child
  // fills the pipe of the other.
  pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  std::string* sinks[2] = {&result.out, &result.err};
  int open = 2;
  char chunk[65536];
  while (open > 0) {
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      // A hang-up is accepted without POLLIN, because the end of a stream may be reported that way
      // alone.
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      ssize_t n = ::read(fds[i].fd, chunk, sizeof chunk);
      if (n > 0) {
        sinks[i]->append(chunk, static_cast<size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        ::close(fds[i].fd);
        // poll ignores a negative descriptor, so a finished stream drops out while the other is
        // still read.
        fds[i].fd = -1;
        --open;
      }
    }
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // An exit with 3 gives 3; a death by SIGKILL, signal 9, gives 137, as in a shell.
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

std::vector<std::string> WinsimTest::CommandLog() const {
  return ReadLinesOf(stateDir + "/commands.log");
}
std::vector<std::string> WinsimTest::ExplorerLog() const {
  return ReadLinesOf(stateDir + "/explorer.log");
}
std::vector<std::string> WinsimTest::StartedLog() const {
  return ReadLinesOf(stateDir + "/started.log");
}

int WinsimTest::HoldPort(int port) {
  // Servers started meanwhile must not inherit this socket, or ReleasePort would not free the
  // port.
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    ADD_FAILURE() << "socket: " << errno;
    return -1;
  }
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 16) != 0) {
    ADD_FAILURE() << "cannot hold port " << port << ": errno " << errno;
    ::close(fd);
    return -1;
  }
  // For port 0 the kernel has chosen the number, and only the socket can tell which.
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  int held = ntohs(addr.sin_port);
  heldPorts_.emplace_back(held, fd);
  return held;
}

// A port that is not held is ignored. The loop ends right after the erase, which invalidates the
// iterator.
void WinsimTest::ReleasePort(int port) {
  for (auto it = heldPorts_.begin(); it != heldPorts_.end(); ++it) {
    if (it->first == port) {
      ::close(it->second);
      heldPorts_.erase(it);
      return;
    }
  }
}

// Binds to port 0, reads the kernel's choice and lets it go, so another process could take the
// port before it is used. Returns 0 on failure.
int WinsimTest::FreePort() {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = 0;
  int port = 0;
  if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    port = ntohs(addr.sin_port);
  }
  if (fd >= 0) ::close(fd);
  return port;
}

bool WinsimTest::PortListening(int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  ::close(fd);
  return ok;
}

std::string WinsimTest::ReadText(const std::string& relative) const {
  return folder_->Get(relative);
}

void WinsimTest::WriteText(const std::string& relative, const std::string& text) {
  folder_->Put(relative, text);
}

bool WinsimTest::MayListenOnLowPorts() {
  std::ifstream unprivileged("/proc/sys/net/ipv4/ip_unprivileged_port_start");
  // Kept when the file cannot be opened, which leaves port 80 to root alone.
  int firstUnprivileged = 1024;
  unprivileged >> firstUnprivileged;
  return ::geteuid() == 0 || firstUnprivileged <= 80;
}

void LaidOutWinsimTest::SetUp() {
  WinsimTest::SetUp();
  // A failed assertion in the base SetUp returns only from there, and rt may still be null.
  if (HasFatalFailure()) return;
  LoadConfig(*rt);
  ResolveLayout(*rt);
}

WinsimOptions QxctlWinsimTest::Options() const {
  WinsimOptions o;
#ifdef QX_QXCTL
  o.programs = {QX_QXCTL};
#endif
  return o;
}

// Without a built qxctl the skip returns before the base SetUp, so no installation is laid out.
void QxctlWinsimTest::SetUp() {
#ifndef QX_QXCTL
  GTEST_SKIP() << "qxctl is not built";
#endif
  WinsimTest::SetUp();
}

WinsimTest::ToolRun QxctlWinsimTest::Qx(const std::vector<std::string>& args) {
  // Going through env sets the variable for this one run and leaves the test's own environment
  // alone.
  std::vector<std::string> argv = {"env", "QXCTL_NO_WAIT=1", root + "qxctl"};
  argv.insert(argv.end(), args.begin(), args.end());
  return RunTool(argv);
}

}  // namespace qx::test
