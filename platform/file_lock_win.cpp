#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include "platform/file_lock.h"
#include "platform/wide_win.h"

namespace qx {

namespace {

// LockFileEx locks are mandatory: others cannot read a locked range. The lock
// therefore covers one byte far beyond any text, which stays readable for a
// front end that wants to say who holds the installation. Locking past the end
// of a file is allowed and does not grow it.
constexpr DWORD kLockOffsetHigh = 0x40000000;  // byte 2^62

HANDLE Handle(intptr_t h) {
  return reinterpret_cast<HANDLE>(h);
}

}  // namespace

FileLock::Take FileLock::TryTake(const std::string& path) {
  Release();
  // No SECURITY_ATTRIBUTES: the handle is not inheritable, so the programs we
  // start (CreateProcessW inherits only inheritable handles) never hold it.
  // Others may read and write the file meanwhile; only the lock is ours.
  // FILE_FLAG_OPEN_REPARSE_POINT opens a link (a symbolic link, a junction)
  // itself rather than what it names, so that it can be refused below.
  HANDLE h = CreateFileW(Widen(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                         FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    // Another holder of an older program may have opened it without sharing.
    return GetLastError() == ERROR_SHARING_VIOLATION ? Take::HeldByOther : Take::Failed;
  }
  BY_HANDLE_FILE_INFORMATION info{};
  if (GetFileType(h) != FILE_TYPE_DISK || !GetFileInformationByHandle(h, &info) ||
      (info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) != 0 ||
      info.nNumberOfLinks != 1) {
    CloseHandle(h);
    return Take::Failed;
  }
  OVERLAPPED at{};
  at.OffsetHigh = kLockOffsetHigh;
  if (!LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
    const DWORD e = GetLastError();
    CloseHandle(h);
    return e == ERROR_LOCK_VIOLATION || e == ERROR_IO_PENDING ? Take::HeldByOther : Take::Failed;
  }
  handle_ = reinterpret_cast<intptr_t>(h);
  return Take::Taken;
}

bool FileLock::Rewrite(const std::string& text) {
  if (!held()) return false;
  HANDLE h = Handle(handle_);
  LARGE_INTEGER zero{};
  if (!SetFilePointerEx(h, zero, nullptr, FILE_BEGIN) || !SetEndOfFile(h)) return false;
  size_t done = 0;
  while (done < text.size()) {
    DWORD put = 0;
    if (!WriteFile(h, text.data() + done, static_cast<DWORD>(text.size() - done), &put, nullptr) ||
        put == 0)
      return false;
    done += put;
  }
  return true;
}

void FileLock::Release() {
  if (!held()) return;
  // Closing the handle ends the lock (as the end of the process would).
  CloseHandle(Handle(handle_));
  handle_ = kNone;
}

}  // namespace qx
