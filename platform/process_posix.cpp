#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <thread>
#include <utility>

#include "platform/commandline.h"
#include "platform/output_cap.h"
#include "platform/process.h"

extern char** environ;

namespace qx {

namespace {

constexpr size_t kReadChunk = 64 * 1024;
constexpr int kStillActive = 259;

class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  Fd(Fd&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  Fd& operator=(Fd&& other) noexcept {
    if (this != &other) reset(std::exchange(other.fd_, -1));
    return *this;
  }
  ~Fd() { Close(); }
  int get() const { return fd_; }
  void reset(int fd) {
    Close();
    fd_ = fd;
  }
  void Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
};

[[noreturn]] void StartFailed(const std::string& commandLine, int code) {
  throw ProcessStartError("Failed to execute " + commandLine + " : " + std::strerror(code), code);
}

bool IsExecutableFile(const std::string& path, int& why) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    why = errno;
    return false;
  }
  if (S_ISDIR(st.st_mode) || ::access(path.c_str(), X_OK) != 0) {
    why = EACCES;
    return false;
  }
  return true;
}

// The program as CreateProcess would find it: a name with a separator as it
// stands (relative to our own folder, not the child's working folder), anything
// else on PATH. ENOENT when nothing is there, EACCES when only a file that may
// not be run is.
std::string ResolveExact(const std::string& name, int& error) {
  error = ENOENT;
  if (name.empty()) return {};
  if (name.find('/') != std::string::npos) {
    std::string path = name;
    if (path[0] != '/') {
      char cwd[PATH_MAX];
      if (::getcwd(cwd, sizeof cwd) != nullptr) path = std::string(cwd) + "/" + path;
    }
    return IsExecutableFile(path, error) ? path : std::string();
  }
  const char* env = std::getenv("PATH");
  std::string dirs = env ? env : "/usr/local/bin:/usr/bin:/bin";
  bool sawDenied = false;
  size_t start = 0;
  while (start <= dirs.size()) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    std::string dir = dirs.substr(start, end - start);
    start = end + 1;
    if (dir.empty()) dir = ".";
    int why = 0;
    std::string candidate = dir + "/" + name;
    if (IsExecutableFile(candidate, why)) {
      if (candidate[0] != '/') return ResolveExact(candidate, error);
      return candidate;
    }
    if (why == EACCES) sawDenied = true;
  }
  error = sawDenied ? EACCES : ENOENT;
  return {};
}

// Windows appends ".exe" to a program name without an extension; here the name
// as written comes first (native tools), then the ".exe" form.
std::string ResolveProgram(const std::string& name, int& error) {
  std::string found = ResolveExact(name, error);
  if (!found.empty()) return found;
  size_t base = name.rfind('/');
  base = base == std::string::npos ? 0 : base + 1;
  if (name.find('.', base) != std::string::npos || base == name.size()) return {};
  int exeError = 0;
  found = ResolveExact(name + ".exe", exeError);
  if (found.empty() && exeError == EACCES) error = EACCES;
  return found;
}

void MakePipe(int fds[2], const std::string& commandLine) {
  if (::pipe2(fds, O_CLOEXEC) != 0) StartFailed(commandLine, errno);
}

void SetNonBlocking(int fd) {
  int fl = ::fcntl(fd, F_GETFL);
  if (fl >= 0) ::fcntl(fd, F_SETFL, fl | O_NONBLOCK);
}

// Children of a process that is not waited for are reaped in the background so
// none is left a zombie. waitpid on one pid leaves other waitpid users alone.
void ReapLater(pid_t pid) {
  int status = 0;
  if (::waitpid(pid, &status, WNOHANG) != 0) return;  // already gone, or not ours
  try {
    std::thread([pid] {
      int st = 0;
      while (::waitpid(pid, &st, 0) < 0 && errno == EINTR) {
      }
    }).detach();
  } catch (const std::system_error&) {
    // No thread to spare: the child stays a zombie until we exit, which is
    // still better than blocking the caller on it.
  }
}

// A write to a child that has already closed its standard input raises
// SIGPIPE; it is held back on this thread for the duration and any instance
// of it that we caused is discarded, so the write just reports EPIPE.
class SigpipeGuard {
 public:
  SigpipeGuard() {
    sigset_t block;
    sigemptyset(&block);
    sigaddset(&block, SIGPIPE);
    sigset_t pending;
    sigpending(&pending);
    wasPending_ = sigismember(&pending, SIGPIPE) == 1;
    pthread_sigmask(SIG_BLOCK, &block, &old_);
    wasBlocked_ = sigismember(&old_, SIGPIPE) == 1;
  }
  ~SigpipeGuard() {
    if (!wasPending_ && !wasBlocked_) {
      sigset_t pending;
      sigpending(&pending);
      if (sigismember(&pending, SIGPIPE) == 1) {
        sigset_t only;
        sigemptyset(&only);
        sigaddset(&only, SIGPIPE);
        timespec zero{0, 0};
        while (sigtimedwait(&only, nullptr, &zero) < 0 && errno == EINTR) {
        }
      }
    }
    pthread_sigmask(SIG_SETMASK, &old_, nullptr);
  }
  SigpipeGuard(const SigpipeGuard&) = delete;
  SigpipeGuard& operator=(const SigpipeGuard&) = delete;

 private:
  sigset_t old_;
  bool wasPending_ = false;
  bool wasBlocked_ = false;
};

// Asks for huge pages on the whole 2 MiB pages inside [p, p + size).
void AdviseHugePages(char* p, size_t size) {
  constexpr uintptr_t kHuge = uintptr_t{2} << 20;
  auto begin = (reinterpret_cast<uintptr_t>(p) + kHuge - 1) & ~(kHuge - 1);
  auto end = (reinterpret_cast<uintptr_t>(p) + size) & ~(kHuge - 1);
  if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

// Room for one more read. Large outputs grow geometrically, into memory that
// asks for huge pages before anything touches it (the copy of the old bytes
// included): faulting in a 100 MB result 4 KiB at a time costs more than
// reading it from the pipe.
void MakeRoom(std::string& into) {
  if (into.capacity() - into.size() >= kReadChunk) return;
  const size_t want = std::max(into.capacity() * 2, into.size() + kReadChunk);
  if (want < (size_t{4} << 20)) {
    into.reserve(want);
    return;
  }
  std::string bigger;
  bigger.reserve(want);
  AdviseHugePages(bigger.data(), bigger.capacity());
  bigger.append(into);
  into.swap(bigger);
}

// Reads what is there now, up to a few pipefuls so that a child that never
// stops writing still lets the caller look at the clock; false once the
// stream has ended (or failed, which ends it the same way).
bool ReadSome(int fd, std::string& into) {
  for (int round = 0; round < 32; ++round) {
    MakeRoom(into);
    size_t old = into.size();
    into.resize(old + kReadChunk);
    ssize_t n = ::read(fd, into.data() + old, kReadChunk);
    into.resize(old + (n > 0 ? static_cast<size_t>(n) : 0));
    if (n > 0) {
      if (static_cast<size_t>(n) < kReadChunk) return true;
      continue;  // a full chunk: there may be more right away
    }
    if (n == 0) return false;
    if (errno == EINTR) continue;
    return errno == EAGAIN || errno == EWOULDBLOCK;
  }
  return true;
}

// A time the whole run must be over by, or none.
class Deadline {
 public:
  explicit Deadline(int timeoutMs) {
    if (timeoutMs > 0) end_ = Clock::now() + std::chrono::milliseconds(timeoutMs);
  }
  bool Bounded() const { return end_.has_value(); }
  bool Passed() const { return end_ && Clock::now() >= *end_; }
  // For poll(): -1 without a bound, else the milliseconds left, rounded up so
  // that a wake-up never comes just before the bound and spins.
  int PollTimeout() const {
    if (!end_) return -1;
    auto left = std::chrono::ceil<std::chrono::milliseconds>(*end_ - Clock::now()).count();
    return static_cast<int>(std::clamp<int64_t>(left, 0, INT_MAX));
  }

 private:
  using Clock = std::chrono::steady_clock;
  std::optional<Clock::time_point> end_;
};

// A started child: its pid, which is also its process group, and our ends of
// its three standard streams.
struct Child {
  pid_t pid = -1;
  Fd in, out, err;
};

Child StartChild(const ProcessRequest& req) {
  const std::string& line = req.commandLine;
  std::vector<std::string> argv = SplitCommandLine(line);
  if (argv.empty() || argv[0].empty()) {
    throw ProcessStartError("Failed to execute " + line + " : empty command line", ENOENT);
  }
  int resolveError = 0;
  std::string program = ResolveProgram(argv[0], resolveError);
  if (program.empty()) StartFailed(line, resolveError);

  Child child;
  Fd stdinFile(-1);
  int in[2], out[2], err[2];
  MakePipe(in, line);
  Fd inRead(in[0]);
  child.in.reset(in[1]);
  MakePipe(out, line);
  child.out.reset(out[0]);
  Fd outWrite(out[1]);
  MakePipe(err, line);
  child.err.reset(err[0]);
  Fd errWrite(err[1]);
  // Bigger pipes mean fewer wake-ups on large output; refusal costs nothing.
  ::fcntl(child.out.get(), F_SETPIPE_SZ, 1 << 20);
  ::fcntl(child.err.get(), F_SETPIPE_SZ, 1 << 20);

  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  if (req.stdinFile.empty()) {
    posix_spawn_file_actions_adddup2(&fa, inRead.get(), 0);
  } else {
    // Opened here rather than in the child, so a file that is missing is a
    // start error rather than a child that reads nothing.
    const int fd = ::open(req.stdinFile.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
      posix_spawn_file_actions_destroy(&fa);
      StartFailed(line, errno);
    }
    stdinFile.reset(fd);
    // Opened without waiting (a FIFO); the child reads it blocking.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    posix_spawn_file_actions_adddup2(&fa, fd, 0);
  }
  posix_spawn_file_actions_adddup2(&fa, outWrite.get(), 1);
  posix_spawn_file_actions_adddup2(&fa, errWrite.get(), 2);
  if (!req.workDir.empty()) posix_spawn_file_actions_addchdir_np(&fa, req.workDir.c_str());

  // The child starts with no blocked signals and SIGPIPE at its default, whatever
  // the calling thread had. It leads a process group of its own, so that a run
  // ended at its bound takes everything the child started along (a server that
  // is meant to outlive it starts a session of its own and is left alone).
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setpgroup(&attr, 0);
  posix_spawnattr_setflags(&attr,
                           POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);

  std::vector<char*> cargv;
  cargv.reserve(argv.size() + 1);
  for (auto& a : argv) cargv.push_back(a.data());
  cargv.push_back(nullptr);

  // glibc's posix_spawn reports a failed chdir or exec as its result, so a
  // missing or unrunnable program is a start error, not a child exit code.
  int rc = posix_spawn(&child.pid, program.c_str(), &fa, &attr, cargv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) StartFailed(line, rc);
  return child;  // the child's ends close here, so its streams end when its own do
}

// Writes what the child will take now of the rest of its input; closes the
// pipe once all is written or the child no longer reads.
void FeedSome(Fd& in, const std::string& text, size_t& written) {
  for (;;) {
    ssize_t w = ::write(in.get(), text.data() + written, text.size() - written);
    if (w > 0) {
      written += static_cast<size_t>(w);
      if (written == text.size()) break;
      continue;
    }
    if (w < 0 && errno == EINTR) continue;
    if (w < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
    break;  // EPIPE or worse: the child does not want it
  }
  in.Close();
}

// Drains standard output and standard error together, and feeds standard
// input as the child takes it, so no pipe ever fills while we wait on
// another. False when the bound passed before both streams ended.
bool PumpStreams(Child& child, const std::optional<std::string>& input, size_t outputCap,
                 const Deadline& deadline, ProcessResult& res) {
  SigpipeGuard sigpipe;
  size_t written = 0;
  if (!input || input->empty()) {
    child.in.Close();
  } else {
    SetNonBlocking(child.in.get());
  }
  SetNonBlocking(child.out.get());
  SetNonBlocking(child.err.get());

  bool inTime = true;
  while (child.out.get() >= 0 || child.err.get() >= 0) {
    pollfd fds[3];
    int nfds = 0;
    int iOut = -1, iErr = -1, iIn = -1;
    if (child.out.get() >= 0) {
      iOut = nfds;
      fds[nfds++] = {child.out.get(), POLLIN, 0};
    }
    if (child.err.get() >= 0) {
      iErr = nfds;
      fds[nfds++] = {child.err.get(), POLLIN, 0};
    }
    if (child.in.get() >= 0) {
      iIn = nfds;
      fds[nfds++] = {child.in.get(), POLLOUT, 0};
    }
    int n = ::poll(fds, static_cast<nfds_t>(nfds), deadline.PollTimeout());
    if (n < 0 && errno != EINTR) break;
    // Looked at on every round: a child that writes without end keeps poll
    // busy and would otherwise never let the bound show.
    if (deadline.Passed()) {
      inTime = false;
      break;
    }
    if (n <= 0) continue;
    if (iOut >= 0 && fds[iOut].revents != 0) {
      if (!ReadSome(child.out.get(), res.out)) child.out.Close();
      KeepEnds(res.out, outputCap, res.outLeftOut);
    }
    if (iErr >= 0 && fds[iErr].revents != 0) {
      if (!ReadSome(child.err.get(), res.err)) child.err.Close();
      KeepEnds(res.err, outputCap, res.errLeftOut);
    }
    if (iIn >= 0 && fds[iIn].revents != 0) FeedSome(child.in, *input, written);
  }
  // The output has ended; whatever the child has not taken of its input yet
  // it will never get (the runner does not wait on a reader).
  child.in.Close();
  return inTime;
}

int ExitCodeOf(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  // Death by signal: the shell's convention, 128 + signal number.
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

// Waits for a child that is known to have exited (or is waited for without a
// bound) and reaps it.
int ReapNow(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return ExitCodeOf(status);
}

// Waits, within the bound, until the child has exited, without reaping it:
// while it is unreaped its pid, and so its process group, cannot be reused,
// which keeps a later kill of the group aimed at the right processes.
// A pidfd turns the wait into a poll; where the kernel has none, the wait
// polls waitid with a growing pause.
bool AwaitExit(pid_t pid, const Deadline& deadline) {
  if (!deadline.Bounded()) return true;
  Fd pidfd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
  if (pidfd.get() >= 0) {
    for (;;) {
      pollfd p{pidfd.get(), POLLIN, 0};
      int n = ::poll(&p, 1, deadline.PollTimeout());
      if (n > 0) return true;
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) break;  // fall back to the polling wait below
      if (deadline.Passed()) return false;
    }
  }
  int pauseMs = 1;
  for (;;) {
    siginfo_t info{};
    if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
        info.si_pid == pid)
      return true;
    if (deadline.Passed()) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(std::min(pauseMs, 50)));
    pauseMs *= 2;
  }
}

// Ends the child and every process left in its group. Called before the child
// is reaped, so the group id still names its processes and no one else's.
void EndTree(const Child& child) {
  ::kill(-child.pid, SIGKILL);
  ::kill(child.pid, SIGKILL);  // should it have left its group
}

// The launched program's side of a detached start, in the child of a fork:
// only async-signal-safe calls, as another thread may have held a lock at the
// fork. A session of its own, then a second fork whose parent exits at once,
// leave the program with no parent here and no group of ours: nothing we end
// reaches it, and the init process reaps it. What fails before the exec is
// written to `report` as its errno.
[[noreturn]] void BecomeLaunched(int nullFd, int report, const char* program, char* const* argv,
                                 const char* dir) {
  auto fail = [report](int code) {
    while (::write(report, &code, sizeof code) < 0 && errno == EINTR) {
    }
    ::_exit(127);
  };
  if (::setsid() < 0) fail(errno);
  const pid_t pid = ::fork();
  if (pid < 0) fail(errno);
  if (pid > 0) ::_exit(0);
  // The same start as a piped child: no blocked signals, SIGPIPE at its default.
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  ::sigaction(SIGPIPE, &dfl, nullptr);
  // dup2 onto itself (our own standard streams were closed) keeps the
  // close-on-exec flag: cleared by hand.
  for (int fd = 0; fd < 3; ++fd)
    if (::dup2(nullFd, fd) < 0 || ::fcntl(fd, F_SETFD, 0) < 0) fail(errno);
  if (dir != nullptr && ::chdir(dir) != 0) fail(errno);
  ::execve(program, argv, environ);
  fail(errno);
  ::_exit(127);  // not reached: fail() does not return
}

// Starts the program with the null device for its standard streams and
// returns once it has run (its exec succeeded) or failed to.
ProcessResult LaunchDetached(const ProcessRequest& req) {
  const std::string& line = req.commandLine;
  std::vector<std::string> argv = SplitCommandLine(line);
  if (argv.empty() || argv[0].empty()) {
    throw ProcessStartError("Failed to execute " + line + " : empty command line", ENOENT);
  }
  int resolveError = 0;
  const std::string program = ResolveProgram(argv[0], resolveError);
  if (program.empty()) StartFailed(line, resolveError);
  std::vector<char*> cargv;
  cargv.reserve(argv.size() + 1);
  for (auto& a : argv) cargv.push_back(a.data());
  cargv.push_back(nullptr);

  Fd null(::open("/dev/null", O_RDWR | O_CLOEXEC));
  if (null.get() < 0) StartFailed(line, errno);
  // Closed on exec: the pipe ends without a word once the program runs.
  int report[2];
  MakePipe(report, line);
  Fd reportRead(report[0]);
  Fd reportWrite(report[1]);

  const pid_t middle = ::fork();
  if (middle < 0) StartFailed(line, errno);
  if (middle == 0) {
    BecomeLaunched(null.get(), reportWrite.get(), program.c_str(), cargv.data(),
                   req.workDir.empty() ? nullptr : req.workDir.c_str());
  }
  reportWrite.Close();
  int status = 0;
  while (::waitpid(middle, &status, 0) < 0 && errno == EINTR) {
  }
  int code = 0;
  size_t got = 0;
  while (got < sizeof code) {
    const ssize_t n =
        ::read(reportRead.get(), reinterpret_cast<char*>(&code) + got, sizeof code - got);
    if (n > 0) {
      got += static_cast<size_t>(n);
    } else if (n == 0 || errno != EINTR) {
      break;
    }
  }
  if (got == sizeof code) StartFailed(line, code);
  ProcessResult res;
  res.exitCode = kStillActive;
  return res;
}

}  // namespace

ProcessResult RunProcessNative(const ProcessRequest& req) {
  if (req.detached) return LaunchDetached(req);
  const Deadline deadline(req.timeoutMs);
  Child child = StartChild(req);
  ProcessResult res;
  bool inTime = PumpStreams(child, req.stdinText, req.outputCap, deadline, res);
  KeepEnds(res.out, req.outputCap, res.outLeftOut, /*final=*/true);
  KeepEnds(res.err, req.outputCap, res.errLeftOut, /*final=*/true);
  if (inTime && req.wait) inTime = AwaitExit(child.pid, deadline);
  if (!inTime) {
    EndTree(child);
    ReapLater(child.pid);
    res.timedOut = true;
    res.exitCode = kTimedOutExitCode;
  } else if (req.wait) {
    res.exitCode = ReapNow(child.pid);
  } else {
    res.exitCode = kStillActive;
    ReapLater(child.pid);
  }
  return res;
}

}  // namespace qx
