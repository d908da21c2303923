#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/commandline.h"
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

struct Reader {
  HANDLE pipe = nullptr;
  std::string* into = nullptr;
};

DWORD WINAPI ReadAll(void* param) {
  auto* r = static_cast<Reader*>(param);
  for (;;) {
    size_t old = r->into->size();
    r->into->resize(old + kReadChunk);
    DWORD got = 0;
    BOOL ok = ReadFile(r->pipe, r->into->data() + old, kReadChunk, &got, nullptr);
    r->into->resize(old + got);
    // A broken pipe is the normal end; any other failure ends the stream too.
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

}  // namespace

ProcessResult RunProcessNative(const ProcessRequest& req) {
  const std::string& line = req.commandLine;
  std::vector<std::string> argv = SplitCommandLine(line);
  if (argv.empty() || argv[0].empty()) StartFailed(line, ERROR_FILE_NOT_FOUND);
  if (HasUnbalancedQuote(line)) StartFailed(line, ERROR_INVALID_PARAMETER);

  Handle inRead, inWrite, outRead, outWrite, errRead, errWrite;
  PROCESS_INFORMATION pi{};
  {
    std::lock_guard<std::mutex> lock(SpawnLock());
    // Created non-inheritable; only the child's ends are then marked inheritable.
    if (!CreatePipe(inRead.out(), inWrite.out(), nullptr, 0) ||
        !CreatePipe(outRead.out(), outWrite.out(), nullptr, kPipeSize) ||
        !CreatePipe(errRead.out(), errWrite.out(), nullptr, kPipeSize))
      StartFailed(line, GetLastError());
    HANDLE childEnds[3] = {inRead.get(), outWrite.get(), errWrite.get()};
    for (HANDLE h : childEnds) SetHandleInformation(h, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);

    // The handle list narrows inheritance to exactly these three, whatever
    // else in the process happens to be inheritable.
    SIZE_T attrSize = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &attrSize);
    std::vector<char> attrBuf(attrSize);
    auto* attrs = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attrBuf.data());
    if (!InitializeProcThreadAttributeList(attrs, 1, 0, &attrSize))
      StartFailed(line, GetLastError());
    std::unique_ptr<void, void (*)(void*)> attrGuard(attrs, [](void* a) {
      DeleteProcThreadAttributeList(static_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(a));
    });
    if (!UpdateProcThreadAttribute(attrs, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, childEnds,
                                   sizeof childEnds, nullptr, nullptr))
      StartFailed(line, GetLastError());

    STARTUPINFOEXW si{};
    si.StartupInfo.cb = sizeof si;
    si.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    si.StartupInfo.hStdInput = inRead.get();
    si.StartupInfo.hStdOutput = outWrite.get();
    si.StartupInfo.hStdError = errWrite.get();
    if (req.hideWindow) {
      si.StartupInfo.dwFlags |= STARTF_USESHOWWINDOW;
      si.StartupInfo.wShowWindow = SW_HIDE;
    }
    si.lpAttributeList = attrs;

    std::wstring cmd = Widen(line);
    std::wstring dir = Widen(req.workDir);
    if (!CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, TRUE, EXTENDED_STARTUPINFO_PRESENT,
                        nullptr, dir.empty() ? nullptr : dir.c_str(), &si.StartupInfo, &pi))
      StartFailed(line, GetLastError());
    // Our copies of the child's ends go now, so the streams end when the child's do.
    inRead.Close();
    outWrite.Close();
    errWrite.Close();
  }
  Handle process(pi.hProcess);
  CloseHandle(pi.hThread);

  ProcessResult res;
  // Standard input is fed, and standard error read, on helper threads while
  // this thread reads standard output, so no pipe fills while we wait on another.
  Writer writer{inWrite.get(), req.stdinText ? &*req.stdinText : nullptr};
  Handle writerThread;
  if (writer.text && !writer.text->empty())
    *writerThread.out() = CreateThread(nullptr, 0, WriteAll, &writer, 0, nullptr);
  if (writerThread) {
    inWrite.release();  // the writer thread closes it
  } else {
    inWrite.Close();
  }

  Reader errReader{errRead.get(), &res.err};
  Handle errThread(CreateThread(nullptr, 0, ReadAll, &errReader, 0, nullptr));
  Reader outReader{outRead.get(), &res.out};
  ReadAll(&outReader);
  if (errThread) {
    WaitForSingleObject(errThread.get(), INFINITE);
  } else {
    ReadAll(&errReader);  // no thread to spare: drain it now that stdout has ended
  }

  if (writerThread) {
    // The output has ended; a child that still holds its input unread will
    // never take the rest. Cancel the blocked write rather than wait on it.
    while (WaitForSingleObject(writerThread.get(), 20) == WAIT_TIMEOUT)
      CancelSynchronousIo(writerThread.get());
  }

  if (req.wait) {
    WaitForSingleObject(process.get(), INFINITE);
    DWORD code = 0;
    res.exitCode = GetExitCodeProcess(process.get(), &code) ? static_cast<int>(code) : -1;
  } else {
    res.exitCode = STILL_ACTIVE;
  }
  return res;
}

}  // namespace qx
