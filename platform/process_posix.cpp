#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "platform/commandline.h"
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

int WaitExit(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  // Death by signal: the shell's convention, 128 + signal number.
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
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

// Room for one more read. Large outputs grow geometrically, and their memory
// asks for huge pages: faulting in a 100 MB result 4 KiB at a time costs more
// than reading it from the pipe.
void MakeRoom(std::string& into) {
  if (into.capacity() - into.size() >= kReadChunk) return;
  constexpr size_t kHuge = size_t{2} << 20;
  size_t want = std::max(into.capacity() * 2, into.size() + kReadChunk);
  into.reserve(want);
  if (into.capacity() < 2 * kHuge) return;
  auto begin = reinterpret_cast<uintptr_t>(into.data()) + into.size();
  auto end = reinterpret_cast<uintptr_t>(into.data()) + into.capacity();
  begin = (begin + kHuge - 1) & ~(kHuge - 1);
  end &= ~(kHuge - 1);
  if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

// Reads what is there now; false once the stream has ended (or failed, which
// ends it the same way).
bool ReadSome(int fd, std::string& into) {
  for (;;) {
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
}

}  // namespace

ProcessResult RunProcessNative(const ProcessRequest& req) {
  const std::string& line = req.commandLine;
  std::vector<std::string> argv = SplitCommandLine(line);
  if (argv.empty() || argv[0].empty()) {
    throw ProcessStartError("Failed to execute " + line + " : empty command line", ENOENT);
  }
  if (HasUnbalancedQuote(line)) {
    throw ProcessStartError("Failed to execute " + line + " : unbalanced quotes", EINVAL);
  }
  int resolveError = 0;
  std::string program = ResolveProgram(argv[0], resolveError);
  if (program.empty()) StartFailed(line, resolveError);

  int in[2], out[2], err[2];
  MakePipe(in, line);
  Fd inRead(in[0]), inWrite(in[1]);
  MakePipe(out, line);
  Fd outRead(out[0]), outWrite(out[1]);
  MakePipe(err, line);
  Fd errRead(err[0]), errWrite(err[1]);
  // Bigger pipes mean fewer wake-ups on large output; refusal costs nothing.
  ::fcntl(outRead.get(), F_SETPIPE_SZ, 1 << 20);
  ::fcntl(errRead.get(), F_SETPIPE_SZ, 1 << 20);

  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, inRead.get(), 0);
  posix_spawn_file_actions_adddup2(&fa, outWrite.get(), 1);
  posix_spawn_file_actions_adddup2(&fa, errWrite.get(), 2);
  if (!req.workDir.empty()) posix_spawn_file_actions_addchdir_np(&fa, req.workDir.c_str());

  // The child starts with no blocked signals and SIGPIPE at its default, whatever
  // the calling thread had.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  std::vector<char*> cargv;
  cargv.reserve(argv.size() + 1);
  for (auto& a : argv) cargv.push_back(a.data());
  cargv.push_back(nullptr);

  // glibc's posix_spawn reports a failed chdir or exec as its result, so a
  // missing or unrunnable program is a start error, not a child exit code.
  pid_t pid = -1;
  int rc = posix_spawn(&pid, program.c_str(), &fa, &attr, cargv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) StartFailed(line, rc);

  inRead.Close();
  outWrite.Close();
  errWrite.Close();

  ProcessResult res;
  {
    SigpipeGuard sigpipe;
    const std::string* text = req.stdinText ? &*req.stdinText : nullptr;
    size_t written = 0;
    if (!text || text->empty()) {
      inWrite.Close();
    } else {
      SetNonBlocking(inWrite.get());
    }
    SetNonBlocking(outRead.get());
    SetNonBlocking(errRead.get());

    // Both output streams are drained together, and standard input is fed as
    // the child takes it, so no pipe ever fills while we wait on another.
    while (outRead.get() >= 0 || errRead.get() >= 0) {
      pollfd fds[3];
      int nfds = 0;
      int iOut = -1, iErr = -1, iIn = -1;
      if (outRead.get() >= 0) {
        iOut = nfds;
        fds[nfds++] = {outRead.get(), POLLIN, 0};
      }
      if (errRead.get() >= 0) {
        iErr = nfds;
        fds[nfds++] = {errRead.get(), POLLIN, 0};
      }
      if (inWrite.get() >= 0) {
        iIn = nfds;
        fds[nfds++] = {inWrite.get(), POLLOUT, 0};
      }
      int n = ::poll(fds, static_cast<nfds_t>(nfds), -1);
      if (n < 0) {
        if (errno == EINTR) continue;
        break;
      }
      if (iOut >= 0 && fds[iOut].revents != 0 && !ReadSome(outRead.get(), res.out)) {
        outRead.Close();
      }
      if (iErr >= 0 && fds[iErr].revents != 0 && !ReadSome(errRead.get(), res.err)) {
        errRead.Close();
      }
      if (iIn >= 0 && fds[iIn].revents != 0) {
        for (;;) {
          ssize_t w = ::write(inWrite.get(), text->data() + written, text->size() - written);
          if (w > 0) {
            written += static_cast<size_t>(w);
            if (written == text->size()) {
              inWrite.Close();
              break;
            }
            continue;
          }
          if (w < 0 && errno == EINTR) continue;
          if (w < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
          inWrite.Close();  // EPIPE or worse: the child does not want it
          break;
        }
      }
    }
    // The output has ended; whatever the child has not taken of its input yet
    // it will never get (the runner does not wait on a reader).
    inWrite.Close();
  }

  if (req.wait) {
    res.exitCode = WaitExit(pid);
  } else {
    res.exitCode = kStillActive;
    ReapLater(pid);
  }
  return res;
}

}  // namespace qx
