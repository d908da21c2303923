#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>
// after windows.h, which defines what it needs
#include <sddl.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <vector>

#include "platform/bounded_read.h"
#include "platform/files.h"
#include "platform/wide_win.h"

namespace qx {

bool FileExists(const std::string& path) {
  DWORD a = GetFileAttributesW(Widen(path).c_str());
  return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

bool DirExists(const std::string& path) {
  DWORD a = GetFileAttributesW(Widen(path).c_str());
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

namespace {

// GetFileType tells a disk file from a pipe or a device (CON, NUL, a pipe's
// name), and the attributes a folder; both are asked of the open handle, so
// whatever stands at the name when it is opened is what is checked.
HANDLE OpenRegular(const std::string& path, ReadOutcome& refused) {
  HANDLE h = CreateFileW(Widen(path).c_str(), GENERIC_READ,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    const DWORD e = GetLastError();
    refused = e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND ? ReadOutcome::kMissing
                                                                     : ReadOutcome::kFailed;
    return INVALID_HANDLE_VALUE;
  }
  BY_HANDLE_FILE_INFORMATION info{};
  if (GetFileType(h) != FILE_TYPE_DISK || !GetFileInformationByHandle(h, &info) ||
      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    refused = ReadOutcome::kNotRegular;
    CloseHandle(h);
    return INVALID_HANDLE_VALUE;
  }
  return h;
}

bool ReadAt(HANDLE h, uint64_t offset, size_t maxBytes, std::string& out) {
  out.clear();
  LARGE_INTEGER at;
  at.QuadPart = static_cast<LONGLONG>(offset);
  if (!SetFilePointerEx(h, at, nullptr, FILE_BEGIN)) return false;
  char chunk[64 * 1024];
  while (out.size() < maxBytes) {
    const DWORD want = static_cast<DWORD>(std::min<size_t>(sizeof chunk, maxBytes - out.size()));
    DWORD got = 0;
    if (!ReadFile(h, chunk, want, &got, nullptr)) return false;
    if (got == 0) break;
    out.append(chunk, got);
  }
  return true;
}

}  // namespace

RegularFileRead ReadRegularFile(const std::string& path, size_t maxBytes) {
  RegularFileRead read;
  HANDLE h = OpenRegular(path, read.outcome);
  if (h == INVALID_HANDLE_VALUE) return read;
  const bool ok = ReadAt(h, 0, BoundedReadWant(maxBytes), read.bytes);
  CloseHandle(h);
  SettleBoundedRead(ok, maxBytes, read);
  return read;
}

std::string ReadFileRange(const std::string& path, uint64_t offset, size_t maxBytes) {
  ReadOutcome refused = ReadOutcome::kFailed;
  HANDLE h = OpenRegular(path, refused);
  if (h == INVALID_HANDLE_VALUE) {
    throw FileError("Cannot open file " + path + " (" + DescribeReadOutcome(refused, 0) + ")");
  }
  std::string data;
  const bool ok = ReadAt(h, offset, maxBytes, data);
  CloseHandle(h);
  if (!ok) throw FileError("Cannot read file " + path);
  return data;
}

namespace {

// The file a symbolic link finally names, so the replacement lands there and
// the link stays a link.
std::wstring ResolveTarget(const std::wstring& path) {
  DWORD a = GetFileAttributesW(path.c_str());
  if (a == INVALID_FILE_ATTRIBUTES || !(a & FILE_ATTRIBUTE_REPARSE_POINT)) return path;
  HANDLE h = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return path;
  std::wstring buf(MAX_PATH, L'\0');
  DWORD n = GetFinalPathNameByHandleW(h, buf.data(), static_cast<DWORD>(buf.size()), 0);
  if (n >= buf.size()) {
    buf.resize(n + 1);
    n = GetFinalPathNameByHandleW(h, buf.data(), static_cast<DWORD>(buf.size()), 0);
  }
  CloseHandle(h);
  if (n == 0 || n >= buf.size()) return path;
  buf.resize(n);
  // Keep the \\?\ form: it is a valid path for every call below.
  return buf;
}

// The string form of the current user's SID, for an access list naming only them.
std::wstring CurrentUserSid() {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
    throw FileError("Can not open file.");
  DWORD need = 0;
  GetTokenInformation(token, TokenUser, nullptr, 0, &need);
  std::vector<char> buf(need ? need : 1);
  bool ok = need && GetTokenInformation(token, TokenUser, buf.data(), need, &need);
  CloseHandle(token);
  LPWSTR text = nullptr;
  if (!ok || !ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buf.data())->User.Sid, &text))
    throw FileError("Can not open file.");
  std::wstring sid(text);
  LocalFree(text);
  return sid;
}

// Gives `to` the access list of `from`. ReplaceFileW keeps the old file's list
// on Windows, but not every implementation does (under Wine the new file keeps
// its own), so the list is copied before the swap; a failure leaves it to
// ReplaceFileW.
void CopyAccessList(const std::wstring& from, const std::wstring& to) {
  DWORD need = 0;
  GetFileSecurityW(from.c_str(), DACL_SECURITY_INFORMATION, nullptr, 0, &need);
  if (need == 0) return;
  std::vector<char> sd(need);
  if (GetFileSecurityW(from.c_str(), DACL_SECURITY_INFORMATION, sd.data(), need, &need))
    SetFileSecurityW(to.c_str(), DACL_SECURITY_INFORMATION, sd.data());
}

}  // namespace

void WriteFileAtomic(const std::string& path, const std::string& bytes, bool ownerOnly) {
  const std::wstring target = ResolveTarget(Widen(path));
  DWORD attrs = GetFileAttributesW(target.c_str());
  const bool exists = attrs != INVALID_FILE_ATTRIBUTES;
  if (exists) {
    if ((attrs & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY)) != 0)
      throw FileError("Can not open file.");
    // Open it for writing once, as a direct write would, so a file we may not
    // write is refused here instead of replaced behind its owner's back.
    HANDLE probe = CreateFileW(target.c_str(), GENERIC_WRITE,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (probe == INVALID_HANDLE_VALUE) throw FileError("Can not open file.");
    CloseHandle(probe);
  }
  static std::atomic<unsigned> counter{0};
  const std::wstring tmp = target + L".qxtmp" + std::to_wstring(GetCurrentProcessId()) + L"_" +
                           std::to_wstring(counter.fetch_add(1));
  // An owner-only file (a login option file, the settings) gets a protected
  // access list naming only its owner and the system, instead of inheriting
  // the folder's, which in a portable install often lets every user read.
  SECURITY_ATTRIBUTES sa{};
  PSECURITY_DESCRIPTOR sd = nullptr;
  if (ownerOnly) {
    const std::wstring sddl = L"D:P(A;;FA;;;" + CurrentUserSid() + L")(A;;FA;;;SY)";
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &sd,
                                                              nullptr))
      throw FileError("Can not open file.");
    sa.nLength = sizeof sa;
    sa.lpSecurityDescriptor = sd;
  }
  HANDLE h = CreateFileW(tmp.c_str(), GENERIC_WRITE, 0, ownerOnly ? &sa : nullptr, CREATE_NEW,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (sd) LocalFree(sd);
  if (h == INVALID_HANDLE_VALUE) throw FileError("Can not open file.");
  const char* p = bytes.data();
  size_t left = bytes.size();
  bool ok = true;
  while (left > 0 && ok) {
    DWORD chunk = static_cast<DWORD>(std::min<size_t>(left, 1 << 24));
    DWORD put = 0;
    ok = WriteFile(h, p, chunk, &put, nullptr) != 0;
    p += put;
    left -= put;
  }
  ok = ok && FlushFileBuffers(h);
  CloseHandle(h);
  if (!ok) {
    DeleteFileW(tmp.c_str());
    throw FileError("Can not write file " + path);
  }
  if (exists && !ownerOnly) CopyAccessList(target, tmp);
  // ReplaceFileW keeps the old file's attributes and access list; a plain move
  // is the fallback (and the only way when there is no old file). An owner-only
  // file is moved so its own restricted list is the one that stays.
  bool replaced = exists && !ownerOnly &&
                  ReplaceFileW(target.c_str(), tmp.c_str(), nullptr,
                               REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr);
  if (!replaced && !MoveFileExW(tmp.c_str(), target.c_str(),
                                MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    DWORD e = GetLastError();
    DeleteFileW(tmp.c_str());
    throw FileError("Can not replace file " + path + ": error " + std::to_string(e));
  }
}

bool RemoveFile(const std::string& path) {
  return DeleteFileW(Widen(path).c_str()) != 0;
}

bool RenameFile(const std::string& from, const std::string& to) {
  return MoveFileExW(Widen(from).c_str(), Widen(to).c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
}

bool MakeDirs(const std::string& path) {
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(Widen(path)), ec);
  return DirExists(path);
}

}  // namespace qx
