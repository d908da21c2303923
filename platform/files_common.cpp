#include <filesystem>
#include <fstream>
#include <iterator>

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

std::string ReadFileBytes(const std::string& path) {
  std::ifstream in(Utf8Path(path), std::ios::binary);
  if (!in) throw FileError("Cannot open file " + path);
  std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) throw FileError("Cannot read file " + path);
  return data;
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

std::vector<std::string> ListFileNames(const std::string& folder) {
  std::vector<std::string> names;
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::directory_iterator it(fs::path(std::u8string(folder.begin(), folder.end())), ec);
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    std::error_code typeError;
    if (!it->is_regular_file(typeError)) continue;
    const std::u8string name = it->path().filename().u8string();
    names.emplace_back(name.begin(), name.end());
  }
  return names;
}

}  // namespace qx
