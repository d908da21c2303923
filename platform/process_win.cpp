#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/commandline.h"
#include "platform/output_cap.h"
#include "platform/process.h"
#include "platform/wide_win.h"

namespace qx {

namespace {

constexpr DWORD kReadChunk = 64 * 1024;
constexpr DWORD kPipeSize = 1 << 20;

class Handle {
 public:
  Handle() = default;
  explicit Handle(HANDLE h) : h_(h) {}
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  Handle(Handle&& other) noexcept : h_(std::exchange(other.h_, nullptr)) {}
  Handle& operator=(Handle&& other) noexcept {
    if (this != &other) {
      Close();
      h_ = std::exchange(other.h_, nullptr);
    }
    return *this;
  }
  ~Handle() { Close(); }
  HANDLE get() const { return h_; }
  HANDLE* out() { return &h_; }
  void release() { h_ = nullptr; }
  explicit operator bool() const { return h_ != nullptr && h_ != INVALID_HANDLE_VALUE; }
  void Close() {
    if (*this) CloseHandle(h_);
    h_ = nullptr;
  }

 private:
  HANDLE h_ = nullptr;
};

[[noreturn]] void StartFailed(const std::string& commandLine, DWORD code) {
  throw ProcessStartError("Failed to execute " + commandLine + " : " + std::to_string(code),
                          static_cast<int>(code));
}

// Inheritable handles exist only between their creation and the child's start.
// Every spawn in this process goes through here, so holding this lock for that
// window keeps one child from inheriting another child's pipe ends (which would
// keep those pipes open and the other runner waiting).
std::mutex& SpawnLock() {
  static std::mutex m;
  return m;
}

// Creates the process of `req` with `in`, `out` and `err` for its standard
// streams. The handle list narrows inheritance to exactly these handles,
// whatever else in the process happens to be inheritable; each must already be
// inheritable. Called with SpawnLock held.
PROCESS_INFORMATION CreateWithHandles(const ProcessRequest& req, HANDLE in, HANDLE out, HANDLE err,
                                      DWORD flags) {
  const std::string& line = req.commandLine;
  // The list names each handle once: Windows refuses one named twice.
  std::vector<HANDLE> inherited;
  for (HANDLE h : {in, out, err})
    if (std::find(inherited.begin(), inherited.end(), h) == inherited.end()) inherited.push_back(h);

  SIZE_T attrSize = 0;
  InitializeProcThreadAttributeList(nullptr, 1, 0, &attrSize);
  std::vector<char> attrBuf(attrSize);
  auto* attrs = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attrBuf.data());
  if (!InitializeProcThreadAttributeList(attrs, 1, 0, &attrSize)) StartFailed(line, GetLastError());
  std::unique_ptr<void, void (*)(void*)> attrGuard(attrs, [](void* a) {
    DeleteProcThreadAttributeList(static_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(a));
  });
  if (!UpdateProcThreadAttribute(attrs, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited.data(),
                                 inherited.size() * sizeof(HANDLE), nullptr, nullptr))
    StartFailed(line, GetLastError());

  STARTUPINFOEXW si{};
  si.StartupInfo.cb = sizeof si;
  si.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  si.StartupInfo.hStdInput = in;
  si.StartupInfo.hStdOutput = out;
  si.StartupInfo.hStdError = err;
  if (req.hideWindow) {
    si.StartupInfo.dwFlags |= STARTF_USESHOWWINDOW;
    si.StartupInfo.wShowWindow = SW_HIDE;
  }
  si.lpAttributeList = attrs;

  // The command line goes to Windows as it is: an unterminated quote runs to
  // its end, as Windows has it.
  std::wstring cmd = Widen(line);
  std::wstring dir = Widen(req.workDir);
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, TRUE,
                      EXTENDED_STARTUPINFO_PRESENT | flags, nullptr,
                      dir.empty() ? nullptr : dir.c_str(), &si.StartupInfo, &pi))
    StartFailed(line, GetLastError());
  return pi;
}

// A time the whole run must be over by, or none.
class Deadline {
 public:
  explicit Deadline(int timeoutMs) : bounded_(timeoutMs > 0) {
    if (bounded_) end_ = GetTickCount64() + static_cast<ULONGLONG>(timeoutMs);
  }
  // For the wait functions: INFINITE without a bound, else what is left.
  DWORD WaitMs() const {
    if (!bounded_) return INFINITE;
    ULONGLONG now = GetTickCount64();
    return now >= end_ ? 0 : static_cast<DWORD>(std::min<ULONGLONG>(end_ - now, INFINITE - 1));
  }

 private:
  bool bounded_;
  ULONGLONG end_ = 0;
};

// A started child: its process, the job that holds it and everything it
// starts, and our ends of its three standard streams.
struct Child {
  Handle process, job;
  Handle in, out, err;
};

// The child is created suspended and joins its job before it runs, so even a
// grandchild it starts at once is in the job. Without a job (a parent job that
// forbids one) only the child itself can be ended at the bound.
Child StartChild(const ProcessRequest& req) {
  const std::string& line = req.commandLine;
  std::vector<std::string> argv = SplitCommandLine(line);
  if (argv.empty() || argv[0].empty()) StartFailed(line, ERROR_FILE_NOT_FOUND);

  Child child;
  Handle inRead, outWrite, errWrite;
  PROCESS_INFORMATION pi{};
  {
    std::lock_guard<std::mutex> lock(SpawnLock());
    // Created non-inheritable; only the child's ends are then marked inheritable.
    if (!CreatePipe(inRead.out(), child.in.out(), nullptr, 0) ||
        !CreatePipe(child.out.out(), outWrite.out(), nullptr, kPipeSize) ||
        !CreatePipe(child.err.out(), errWrite.out(), nullptr, kPipeSize))
      StartFailed(line, GetLastError());
    if (!req.stdinFile.empty()) {
      // Read from the file itself: the pipe's input end goes unused.
      Handle file(CreateFileW(Widen(req.stdinFile).c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr));
      if (!file || file.get() == INVALID_HANDLE_VALUE) {
        file.release();
        StartFailed(line, GetLastError());
      }
      inRead = std::move(file);
    }
    HANDLE childEnds[3] = {inRead.get(), outWrite.get(), errWrite.get()};
    for (HANDLE h : childEnds) SetHandleInformation(h, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
    pi = CreateWithHandles(req, inRead.get(), outWrite.get(), errWrite.get(), CREATE_SUSPENDED);
    // Our copies of the child's ends go now, so the streams end when the child's do.
    inRead.Close();
    outWrite.Close();
    errWrite.Close();
  }
  child.process = Handle(pi.hProcess);
  Handle thread(pi.hThread);
  *child.job.out() = CreateJobObjectW(nullptr, nullptr);
  if (child.job && !AssignProcessToJobObject(child.job.get(), child.process.get()))
    child.job.Close();
  ResumeThread(thread.get());
  return child;
}

struct Reader {
  HANDLE pipe = nullptr;
  std::string* into = nullptr;
  size_t cap = 0;
  uint64_t* leftOut = nullptr;
};

DWORD WINAPI ReadAll(void* param) {
  auto* r = static_cast<Reader*>(param);
  for (;;) {
    size_t old = r->into->size();
    r->into->resize(old + kReadChunk);
    DWORD got = 0;
    BOOL ok = ReadFile(r->pipe, r->into->data() + old, kReadChunk, &got, nullptr);
    r->into->resize(old + got);
    KeepEnds(*r->into, r->cap, *r->leftOut);
    // A broken pipe is the normal end; any other failure (a cancelled read
    // among them) ends the stream too.
    if (!ok) break;
  }
  return 0;
}

// Owns the pipe: it is closed the moment the text is written, so a child that
// reads to the end of its input sees that end while we still drain its output.
struct Writer {
  HANDLE pipe = nullptr;
  const std::string* text = nullptr;
};

DWORD WINAPI WriteAll(void* param) {
  auto* w = static_cast<Writer*>(param);
  size_t done = 0;
  while (done < w->text->size()) {
    DWORD chunk = static_cast<DWORD>(std::min<size_t>(w->text->size() - done, kReadChunk));
    DWORD put = 0;
    if (!WriteFile(w->pipe, w->text->data() + done, chunk, &put, nullptr)) break;
    done += put;
  }
  CloseHandle(w->pipe);
  return 0;
}

// Ends a thread blocked in a read or write of a pipe that will never move.
void CancelUntilEnded(const Handle& thread) {
  if (!thread) return;
  while (WaitForSingleObject(thread.get(), 20) == WAIT_TIMEOUT) CancelSynchronousIo(thread.get());
}

// Standard output and standard error are each read, and standard input fed,
// on a thread of its own, so no pipe fills while we wait on another and this
// thread is free to keep the time.
class Pumps {
 public:
  Pumps(Child& child, const std::optional<std::string>& input, size_t outputCap, ProcessResult& res)
      : outReader_{child.out.get(), &res.out, outputCap, &res.outLeftOut},
        errReader_{child.err.get(), &res.err, outputCap, &res.errLeftOut} {
    if (input && !input->empty()) {
      writer_ = Writer{child.in.get(), &*input};
      *writerThread_.out() = CreateThread(nullptr, 0, WriteAll, &writer_, 0, nullptr);
    }
    if (writerThread_) {
      child.in.release();  // the writer thread closes it
    } else {
      child.in.Close();
    }
    *outThread_.out() = CreateThread(nullptr, 0, ReadAll, &outReader_, 0, nullptr);
    *errThread_.out() = CreateThread(nullptr, 0, ReadAll, &errReader_, 0, nullptr);
    // No thread to spare: the stream is drained here, without a bound, which
    // is still better than not draining it.
    if (!outThread_) ReadAll(&outReader_);
    if (!errThread_) ReadAll(&errReader_);
  }
  Pumps(const Pumps&) = delete;
  Pumps& operator=(const Pumps&) = delete;
  // Every thread has ended before the buffers they fill are looked at.
  ~Pumps() { Stop(); }

  // True when both output streams ended within the bound.
  bool Finish(const Deadline& deadline) {
    HANDLE readers[2];
    DWORD n = 0;
    if (outThread_) readers[n++] = outThread_.get();
    if (errThread_) readers[n++] = errThread_.get();
    if (n > 0 && WaitForMultipleObjects(n, readers, TRUE, deadline.WaitMs()) == WAIT_TIMEOUT)
      return false;
    // The output has ended; a child that still holds its input unread will
    // never take the rest. Cancel the blocked write rather than wait on it.
    CancelUntilEnded(writerThread_);
    return true;
  }

  // Stops reading: after the job has been ended its pipes break and the
  // readers end by themselves; one held open from outside the job is cancelled.
  void Stop() {
    CancelUntilEnded(outThread_);
    CancelUntilEnded(errThread_);
    CancelUntilEnded(writerThread_);
  }

 private:
  Reader outReader_, errReader_;
  Writer writer_;
  Handle outThread_, errThread_, writerThread_;
};

// True when the child exited within the bound.
bool AwaitExit(const Child& child, const Deadline& deadline) {
  return WaitForSingleObject(child.process.get(), deadline.WaitMs()) != WAIT_TIMEOUT;
}

int ExitCodeOf(const Child& child) {
  DWORD code = 0;
  return GetExitCodeProcess(child.process.get(), &code) ? static_cast<int>(code) : -1;
}

// Ends the child and everything in its job.
void EndTree(const Child& child) {
  if (child.job) {
    TerminateJobObject(child.job.get(), kTimedOutExitCode);
  } else {
    TerminateProcess(child.process.get(), kTimedOutExitCode);
  }
}

// Starts the program with the null device for its standard streams: it
// inherits that one handle and no pipe of ours, so nothing it or what it starts
// keeps open (explorer, mmc) holds us. It joins no job of ours and its handles
// are closed at once, so it outlives us and is never ended by us.
ProcessResult LaunchDetached(const ProcessRequest& req) {
  const std::string& line = req.commandLine;
  std::vector<std::string> argv = SplitCommandLine(line);
  if (argv.empty() || argv[0].empty()) StartFailed(line, ERROR_FILE_NOT_FOUND);

  PROCESS_INFORMATION pi{};
  {
    std::lock_guard<std::mutex> lock(SpawnLock());
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    Handle null(CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE,
                            FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0,
                            nullptr));
    if (!null) StartFailed(line, GetLastError());
    pi = CreateWithHandles(req, null.get(), null.get(), null.get(), 0);
  }
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  ProcessResult res;
  res.exitCode = static_cast<int>(STILL_ACTIVE);
  return res;
}

}  // namespace

ProcessResult RunProcessNative(const ProcessRequest& req) {
  if (req.detached) return LaunchDetached(req);
  const Deadline deadline(req.timeoutMs);
  Child child = StartChild(req);
  ProcessResult res;
  bool inTime;
  {
    Pumps pumps(child, req.stdinText, req.outputCap, res);
    inTime = pumps.Finish(deadline);
    if (inTime && req.wait) inTime = AwaitExit(child, deadline);
    if (!inTime) EndTree(child);
  }
  KeepEnds(res.out, req.outputCap, res.outLeftOut, /*final=*/true);
  KeepEnds(res.err, req.outputCap, res.errLeftOut, /*final=*/true);
  if (!inTime) {
    res.timedOut = true;
    res.exitCode = kTimedOutExitCode;
  } else {
    res.exitCode = req.wait ? ExitCodeOf(child) : static_cast<int>(STILL_ACTIVE);
  }
  return res;
}

}  // namespace qx
