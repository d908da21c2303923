/*
 * Builds the complete file text in memory, compares it with what is on disk, and hands it to the
 * atomic write only when the two differ or cannot be compared.
 */
#include "site/config_writer.h"

#include <filesystem>

#include "platform/files.h"

namespace qx {

namespace {

// True for a regular file with a write bit set for owner, group or others. A missing path or a
// directory gives false, which sends the caller straight to the write.
bool Writable(const std::string& path) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::file_status st = fs::status(path, ec);
  if (ec || !fs::is_regular_file(st)) return false;
  const fs::perms w = fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
  return (st.permissions() & w) != fs::perms::none;
}

}  // namespace

void WriteConfigLines(const std::string& path, const std::vector<std::string>& lines) {
  std::string bytes;
  size_t total = 0;
  for (const auto& l : lines) total += l.size() + 2;
  bytes.reserve(total);
  for (const auto& l : lines) {
    bytes += l;
    bytes += "\r\n";
  }
  if (Writable(path)) {
    try {
      if (ReadFileBytes(path) == bytes) return;
    } catch (const FileError&) {
      // Unreadable: write it anew.
    }
  }
  WriteFileAtomic(path, bytes);
}

}  // namespace qx
