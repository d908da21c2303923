/*
 * Lists each folder level with the wide-character find functions and hands its entries to a
 * callback. ForEachEntry owns the find handle, drops the dot entries and stops when the callback
 * returns false; the census, the search and the copy are callbacks over it that recurse with
 * longer paths. The attributes in the listing decide what an entry is, and a reparse point found
 * there is neither entered nor copied.
 */
#include <windows.h>

#include "platform/data_folder.h"
#include "platform/wide_win.h"

namespace qx {

namespace {

// Call it straight after the failure, before another system call replaces the error code.
std::string LastError(const std::string& what, const std::string& path) {
  return what + " " + path + ": error " + std::to_string(GetLastError());
}

// A junction or a symbolic link: a reparse point that names another place.
bool IsLinkAttr(DWORD attrs) {
  return (attrs & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

// Returns false both when the listing cannot start and when the callback stops it. It sets error
// just in the first case, which lets Walk tell the two apart.
template <typename Each>
bool ForEachEntry(const std::string& folder, Each each, std::string& error) {
  WIN32_FIND_DATAW fd{};
  // FindExInfoBasic leaves out the short 8.3 names, which nothing here reads.
  HANDLE h = FindFirstFileExW(Widen(folder + "\\*").c_str(), FindExInfoBasic, &fd,
                              FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
  if (h == INVALID_HANDLE_VALUE) {
    error = LastError("cannot read", folder);
    return false;
  }
  bool ok = true;
  do {
    const std::wstring name = fd.cFileName;
    // In a do-while loop continue still runs the condition, so this moves on to the next entry.
    if (name == L"." || name == L"..") continue;
    if (!each(Narrow(name), fd)) {
      ok = false;
      break;
    }
  } while (FindNextFileW(h, &fd));
  FindClose(h);
  return ok;
}

uint64_t SizeOf(const WIN32_FIND_DATAW& fd) {
  // The size comes in two 32-bit halves: high 1 and low 0 make 4294967296. Without the cast the
  // shift would lose the high half.
  return (static_cast<uint64_t>(fd.nFileSizeHigh) << 32) | fd.nFileSizeLow;
}

void Walk(const std::string& folder, const std::string& rel, FolderCensus& c,
          const std::vector<std::string>* skip) {
  std::string error;
  const bool ok = ForEachEntry(
      folder,
      [&](const std::string& name, const WIN32_FIND_DATAW& fd) {
        if (skip)
          for (const std::string& s : *skip)
            if (_stricmp(s.c_str(), name.c_str()) == 0) return true;
        const std::string path = rel.empty() ? name : rel + "\\" + name;
        // Tested before the folder attribute because a junction carries both; entering it would
        // count another place's files.
        if (IsLinkAttr(fd.dwFileAttributes) || (fd.dwFileAttributes & FILE_ATTRIBUTE_DEVICE)) {
          c.special.push_back(path);
        } else if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
          // The null list confines skipping to the top level.
          Walk(folder + "\\" + name, path, c, nullptr);
          return c.readable;
        } else {
          ++c.files;
          c.bytes += SizeOf(fd);
        }
        return true;
      },
      error);
  // After a nested failure c already holds the reason and error is empty here, so the first reason
  // is not overwritten.
  if (!ok && c.readable && !error.empty()) {
    c.readable = false;
    c.error = error;
  }
}

std::string CopyTree(const std::string& from, const std::string& to, const std::string& rel,
                     const std::function<bool()>& keepGoing) {
  if (!CreateDirectoryW(Widen(to).c_str(), nullptr))
    return LastError("cannot create", rel.empty() ? to : rel);
  std::string error;
  // The return value is not needed: a listing that cannot start and a callback that fails both
  // leave their reason in error.
  ForEachEntry(
      from,
      [&](const std::string& name, const WIN32_FIND_DATAW& fd) {
        if (keepGoing && !keepGoing()) {
          error = "ended before the copy was complete";
          return false;
        }
        const std::string path = rel.empty() ? name : rel + "\\" + name;
        if (IsLinkAttr(fd.dwFileAttributes) || (fd.dwFileAttributes & FILE_ATTRIBUTE_DEVICE)) {
          error = "not a regular file: " + path;
        } else if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
          error = CopyTree(from + "\\" + name, to + "\\" + name, path, keepGoing);
        } else {
          // Unbuffered for large files: the system cache gains nothing from a
          // copy read once; COPY_FILE_FAIL_IF_EXISTS keeps anything there.
          const DWORD flags =
              COPY_FILE_FAIL_IF_EXISTS | (SizeOf(fd) > (64u << 20) ? COPY_FILE_NO_BUFFERING : 0);
          // A file of exactly 64u << 20 = 67108864 bytes still goes through the cache; one byte
          // more does not.
          if (!CopyFileExW(Widen(from + "\\" + name).c_str(), Widen(to + "\\" + name).c_str(),
                           nullptr, nullptr, nullptr, flags))
            error = LastError("cannot copy", path);
        }
        return error.empty();
      },
      error);
  return error;
}

// Stops at three characters so that a drive root keeps its separator; a bare drive letter and
// colon would mean the current folder on that drive.
std::string Trimmed(std::string path) {
  while (path.size() > 3 && (path.back() == '\\' || path.back() == '/')) path.pop_back();
  return path;
}

}  // namespace

FolderCensus TakeCensus(const std::string& folder, const std::vector<std::string>& skip) {
  FolderCensus c;
  const std::string root = Trimmed(folder);
  const DWORD attrs = GetFileAttributesW(Widen(root).c_str());
  if (attrs == INVALID_FILE_ATTRIBUTES) {
    c.error = LastError("cannot read", root);
    return c;
  }
  // The attributes describe a link itself, not its target, so a link in the folder's place is seen
  // here before anything is listed.
  if (IsLinkAttr(attrs)) {
    c.isLink = true;
    c.error = "a link: " + root;
    return c;
  }
  c.readable = true;
  Walk(root, {}, c, &skip);
  return c;
}

namespace {

// The error text is not passed on: a folder that cannot be listed adds no names and the search
// goes on.
void Find(const std::string& folder, const std::string& suffix, std::vector<std::string>& found) {
  std::string error;
  ForEachEntry(
      folder,
      [&](const std::string& name, const WIN32_FIND_DATAW& fd) {
        if (IsLinkAttr(fd.dwFileAttributes) || (fd.dwFileAttributes & FILE_ATTRIBUTE_DEVICE))
          return true;
        if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
          Find(folder + "\\" + name, suffix, found);
        } else if (name.size() >= suffix.size() &&
                   _stricmp(name.c_str() + name.size() - suffix.size(), suffix.c_str()) == 0) {
          found.push_back(folder + "\\" + name);
        }
        return true;
      },
      error);
}

}  // namespace

std::vector<std::string> FindFilesEndingIn(const std::string& folder, const std::string& suffix) {
  std::vector<std::string> found;
  Find(Trimmed(folder), suffix, found);
  return found;
}

std::optional<uint64_t> FreeBytesOnDrive(const std::string& path) {
  ULARGE_INTEGER avail{};
  // This figure is what the calling user may use, which a quota can make smaller than the drive's
  // free space.
  if (!GetDiskFreeSpaceExW(Widen(path).c_str(), &avail, nullptr, nullptr)) return std::nullopt;
  return avail.QuadPart;
}

std::string CopyFolderTree(const std::string& from, const std::string& to,
                           const std::function<bool()>& keepGoing) {
  return CopyTree(Trimmed(from), Trimmed(to), {}, keepGoing);
}

// Flags of 0 also leave out MOVEFILE_COPY_ALLOWED, so moving a file to another drive fails instead
// of turning into a copy.
std::string MoveAside(const std::string& from, const std::string& to) {
  // No MOVEFILE_REPLACE_EXISTING: never over something already there.
  if (!MoveFileExW(Widen(from).c_str(), Widen(to).c_str(), 0))
    return LastError("cannot move", from);
  return {};
}

}  // namespace qx
