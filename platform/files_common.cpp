#include <filesystem>
#include <fstream>

#include "platform/files.h"

namespace qx {

std::vector<std::string> SplitLines(const std::string& bytes) {
  std::vector<std::string> lines;
  size_t start = 0;
  const size_t n = bytes.size();
  for (size_t i = 0; i < n; ++i) {
    char c = bytes[i];
    if (c == '\r' || c == '\n') {
      lines.emplace_back(bytes, start, i - start);
      if (c == '\r' && i + 1 < n && bytes[i + 1] == '\n') ++i;
      start = i + 1;
    }
  }
  if (start < n) lines.emplace_back(bytes, start, n - start);
  return lines;
}

namespace {
// Paths are UTF-8; a char8_t path says so, which matters on Windows, where a
// plain char path would be taken in the ANSI code page.
std::filesystem::path Utf8Path(const std::string& path) {
  return std::filesystem::path(
      std::u8string(reinterpret_cast<const char8_t*>(path.data()), path.size()));
}
}  // namespace

// istream::read turns a failing read into badbit; istreambuf_iterator would let
// libstdc++'s ios_base::failure out (a folder opens fine on POSIX and fails at
// the first read with EISDIR). The catch covers any other library path that
// still throws, so a caller only ever sees FileError.
std::string ReadFileBytes(const std::string& path) {
  try {
    std::ifstream in(Utf8Path(path), std::ios::binary);
    if (!in) throw FileError("Cannot open file " + path);
    std::error_code ec;
    const auto size = std::filesystem::file_size(Utf8Path(path), ec);
    std::string data;
    if (!ec) data.reserve(static_cast<size_t>(size));
    char chunk[64 * 1024];
    while (in.read(chunk, sizeof chunk) || in.gcount() > 0)
      data.append(chunk, static_cast<size_t>(in.gcount()));
    if (in.bad()) throw FileError("Cannot read file " + path);
    return data;
  } catch (const std::ios_base::failure&) {
    throw FileError("Cannot read file " + path);
  }
}

std::vector<std::string> ReadLines(const std::string& path) {
  return SplitLines(ReadFileBytes(path));
}

void WriteLines(const std::string& path, const std::vector<std::string>& lines) {
  std::string data;
  size_t total = 0;
  for (const auto& l : lines) total += l.size() + 2;
  data.reserve(total);
  for (const auto& l : lines) {
    data += l;
    data += "\r\n";
  }
  WriteFileAtomic(path, data);
}

}  // namespace qx
