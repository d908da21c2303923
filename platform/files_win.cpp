#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>
// after windows.h, which defines what they need
#include <sddl.h>
#include <winioctl.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <optional>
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

// What a path names once Windows has made it whole, judged by its spelling
// alone, before anything is opened or asked.
enum class PathKind { kLocal, kRemote, kDevice };

bool IsDriveForm(const std::wstring& p) {
  return p.size() >= 3 && ((p[0] | 0x20) >= L'a' && (p[0] | 0x20) <= L'z') && p[1] == L':' &&
         (p[2] == L'\\' || p[2] == L'/');
}

// CON, NUL, COM1 .. in any folder, with any extension, name a device.
bool IsReservedName(const std::wstring& full) {
  const size_t slash = full.find_last_of(L"\\/");
  std::wstring name = full.substr(slash == std::wstring::npos ? 0 : slash + 1);
  name = name.substr(0, name.find_first_of(L".:"));
  while (!name.empty() && name.back() == L' ') name.pop_back();
  for (wchar_t& c : name)
    if (c >= L'a' && c <= L'z') c = static_cast<wchar_t>(c - L'a' + L'A');
  for (const wchar_t* device : {L"CON", L"PRN", L"AUX", L"NUL", L"CONIN$", L"CONOUT$", L"CLOCK$"})
    if (name == device) return true;
  // COM1..COM9, LPT1..LPT9 and their superscript-digit spellings.
  return name.size() == 4 && (name.compare(0, 3, L"COM") == 0 || name.compare(0, 3, L"LPT") == 0) &&
         ((name[3] >= L'1' && name[3] <= L'9') || name[3] == L'\u00B9' || name[3] == L'\u00B2' ||
          name[3] == L'\u00B3');
}

// \\server\share and \\?\UNC\ are another machine's, which Windows logs on
// to with our credentials when the name is so much as looked at; \\.\ and
// the rest of \\?\ name devices and pipes, whose server learns who opened
// them (a COM port is driven by the open itself). Only a lettered drive's
// path is a local file. The full path Windows makes is judged, so every
// spelling of one ("//server/x", "\\.\pipe" or "//./pipe") comes to the same
// answer.
PathKind ClassifyPath(const std::wstring& path) {
  if (path.empty()) return PathKind::kDevice;
  std::wstring full(MAX_PATH, L'\0');
  DWORD n = GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
  if (n >= full.size()) {
    full.resize(n + 1);
    n = GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
  }
  if (n == 0 || n >= full.size()) return PathKind::kDevice;
  full.resize(n);
  const bool verbatim = full.rfind(L"\\\\?\\", 0) == 0 || full.rfind(L"\\??\\", 0) == 0;
  if (verbatim) {
    const std::wstring rest = full.substr(4);
    if (rest.size() >= 4 && (rest[0] | 0x20) == L'u' && (rest[1] | 0x20) == L'n' &&
        (rest[2] | 0x20) == L'c' && rest[3] == L'\\')
      return PathKind::kRemote;
    return IsDriveForm(rest) && !IsReservedName(rest) ? PathKind::kLocal : PathKind::kDevice;
  }
  if (full.size() >= 2 && (full[0] == L'\\' || full[0] == L'/') &&
      (full[1] == L'\\' || full[1] == L'/')) {
    const bool device = full.size() >= 4 && (full[2] == L'.' || full[2] == L'?') &&
                        (full[3] == L'\\' || full[3] == L'/');
    return device ? PathKind::kDevice : PathKind::kRemote;
  }
  return IsDriveForm(full) && !IsReservedName(full) ? PathKind::kLocal : PathKind::kDevice;
}

// The path a link (a symbolic link, a junction) names, from its own data,
// without following it: nothing when it is no link of a kind we read.
std::optional<std::wstring> LinkTarget(HANDLE link, const std::wstring& linkPath) {
  std::vector<char> buf(MAXIMUM_REPARSE_DATA_BUFFER_SIZE);
  DWORD got = 0;
  if (!DeviceIoControl(link, FSCTL_GET_REPARSE_POINT, nullptr, 0, buf.data(),
                       static_cast<DWORD>(buf.size()), &got, nullptr) ||
      got < 16)
    return std::nullopt;
  auto word = [&](size_t at) {
    USHORT v;
    std::memcpy(&v, buf.data() + at, sizeof v);
    return v;
  };
  DWORD tag, flags = 0;
  std::memcpy(&tag, buf.data(), sizeof tag);
  // After the tag and the data's length: the substitute name's offset and
  // length in the path buffer, then (a symbolic link only) its flags.
  size_t pathBuffer;
  if (tag == IO_REPARSE_TAG_SYMLINK) {
    if (got < 20) return std::nullopt;
    std::memcpy(&flags, buf.data() + 16, sizeof flags);
    pathBuffer = 20;
  } else if (tag == IO_REPARSE_TAG_MOUNT_POINT) {
    pathBuffer = 16;
  } else {
    return std::nullopt;
  }
  const size_t offset = pathBuffer + word(8), length = word(10);
  if (offset + length > got || length % sizeof(wchar_t) != 0) return std::nullopt;
  std::wstring target(length / sizeof(wchar_t), L'\0');
  std::memcpy(target.data(), buf.data() + offset, length);
  if (flags & SYMLINK_FLAG_RELATIVE) {
    const size_t slash = linkPath.find_last_of(L"\\/");
    return (slash == std::wstring::npos ? std::wstring() : linkPath.substr(0, slash + 1)) + target;
  }
  if (target.rfind(L"\\??\\", 0) == 0) target[1] = L'\\';  // the NT form's Win32 spelling
  return target;
}

bool SameFile(HANDLE a, HANDLE b) {
  BY_HANDLE_FILE_INFORMATION x{}, y{};
  return GetFileInformationByHandle(a, &x) && GetFileInformationByHandle(b, &y) &&
         x.dwVolumeSerialNumber == y.dwVolumeSerialNumber && x.nFileIndexHigh == y.nFileIndexHigh &&
         x.nFileIndexLow == y.nFileIndexLow;
}

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// Should a pipe's server be met after all, it may identify us but never act as us.
constexpr DWORD kNoImpersonation = SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION;

// The POSIX half's rule: a link is followed, and whatever is opened in the
// end must be a regular file, checked on the open handle. Here a device or a
// pipe is refused by its name before it is opened, and a link is opened as
// itself and followed one step at a time, its target judged as its name was;
// a log (allowRemote false) is never looked for on another machine. GetFileType
// tells a disk file from a pipe or a device, the attributes a folder.
HANDLE OpenRegular(const std::string& path, ReadOutcome& refused, bool allowRemote) {
  std::wstring name = Widen(path);
  for (int hops = 0; hops < 32; ++hops) {
    const PathKind kind = ClassifyPath(name);
    if (kind == PathKind::kDevice || (kind == PathKind::kRemote && !allowRemote)) {
      refused = ReadOutcome::kNotRegular;
      return INVALID_HANDLE_VALUE;
    }
    HANDLE h = CreateFileW(name.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT | kNoImpersonation,
                           nullptr);
    if (h == INVALID_HANDLE_VALUE) {
      const DWORD e = GetLastError();
      refused = e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND ? ReadOutcome::kMissing
                                                                       : ReadOutcome::kFailed;
      return INVALID_HANDLE_VALUE;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    FILE_ATTRIBUTE_TAG_INFO tag{};
    if (GetFileType(h) != FILE_TYPE_DISK || !GetFileInformationByHandle(h, &info) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      refused = ReadOutcome::kNotRegular;
      CloseHandle(h);
      return INVALID_HANDLE_VALUE;
    }
    if ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) return h;
    if (!GetFileInformationByHandleEx(h, FileAttributeTagInfo, &tag, sizeof tag)) {
      refused = ReadOutcome::kFailed;
      CloseHandle(h);
      return INVALID_HANDLE_VALUE;
    }
    if (!IsReparseTagNameSurrogate(tag.ReparseTag)) {
      // Data of its own behind a filter (a compressed or cloud file): read
      // through the filter, and only if it is still the file just looked at.
      HANDLE data = CreateFileW(name.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL | kNoImpersonation, nullptr);
      const bool same = data != INVALID_HANDLE_VALUE && SameFile(h, data);
      CloseHandle(h);
      if (same) return data;
      if (data != INVALID_HANDLE_VALUE) CloseHandle(data);
      refused = ReadOutcome::kFailed;
      return INVALID_HANDLE_VALUE;
    }
    const std::optional<std::wstring> target = LinkTarget(h, name);
    CloseHandle(h);
    if (!target) break;
    name = *target;
  }
  refused = ReadOutcome::kNotRegular;
  return INVALID_HANDLE_VALUE;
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

bool IsLocalFilePath(const std::string& path) {
  return ClassifyPath(Widen(path)) == PathKind::kLocal;
}

RegularFileRead ReadRegularFile(const std::string& path, size_t maxBytes) {
  RegularFileRead read;
  HANDLE h = OpenRegular(path, read.outcome, /*allowRemote=*/true);
  if (h == INVALID_HANDLE_VALUE) return read;
  const bool ok = ReadAt(h, 0, BoundedReadWant(maxBytes), read.bytes);
  CloseHandle(h);
  SettleBoundedRead(ok, maxBytes, read);
  return read;
}

std::string ReadFileRange(const std::string& path, uint64_t offset, size_t maxBytes) {
  ReadOutcome refused = ReadOutcome::kFailed;
  HANDLE h = OpenRegular(path, refused, /*allowRemote=*/false);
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
