#pragma once
// A database's data folder as a whole: how much it holds, whether it holds
// anything but folders and regular files, the free space beside it, a copy of
// it, and moving a file out of it. Links are never followed: a link in the
// folder is a link, not what it points at.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace qx {

struct FolderCensus {
  bool readable = false;  // false: the folder could not be walked (error says why)
  bool isLink = false;    // the folder itself is a symbolic link or junction
  uint64_t files = 0;
  uint64_t bytes = 0;
  // Paths (relative, platform separators) of what is neither a folder nor a
  // regular file: FIFOs, sockets, devices, links inside the folder.
  std::vector<std::string> special;
  std::string error;
};

// Walks the folder without following links; `skip` names top-level entries
// left out (a copy kept inside the folder must not count twice).
FolderCensus TakeCensus(const std::string& folder, const std::vector<std::string>& skip = {});

// The paths of the regular files under the folder whose names end in
// `suffix` (ASCII case ignored), links not followed.
std::vector<std::string> FindFilesEndingIn(const std::string& folder, const std::string& suffix);

// The bytes free to this process on the drive that holds path; nothing when
// the system cannot tell.
std::optional<uint64_t> FreeBytesOnDrive(const std::string& path);

// Copies the folder's tree (folders and regular files, with their times) to
// `to`, which must not exist yet. Reads and writes in large blocks; each file
// is flushed before the next. `keepGoing` is asked between files: false ends
// the copy (what was copied stays). Empty on success, else what went wrong.
std::string CopyFolderTree(const std::string& from, const std::string& to,
                           const std::function<bool()>& keepGoing = {});

// Moves a file or folder to `to` (same drive, never replacing anything there).
// Empty on success, else what went wrong.
std::string MoveAside(const std::string& from, const std::string& to);

}  // namespace qx
