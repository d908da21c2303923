#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>

#include "platform/bounded_read.h"
#include "platform/files.h"

namespace qx {

namespace {

// The next line break at or after pos: a CR, an LF, or n when there is none.
// memchr per character kind keeps the scan at memory speed; each result is
// kept until it is passed, so every byte is looked at about twice in all.
class BreakFinder {
 public:
  BreakFinder(const char* data, size_t n)
      : data_(data), n_(n), cr_(Find('\r', 0)), lf_(Find('\n', 0)) {}
  size_t Next(size_t pos) {
    if (cr_ < pos) cr_ = Find('\r', pos);
    if (lf_ < pos) lf_ = Find('\n', pos);
    return std::min(cr_, lf_);
  }

 private:
  size_t Find(char c, size_t pos) const {
    const void* hit = pos < n_ ? std::memchr(data_ + pos, c, n_ - pos) : nullptr;
    return hit ? static_cast<size_t>(static_cast<const char*>(hit) - data_) : n_;
  }
  const char* data_;
  size_t n_;
  size_t cr_, lf_;
};

struct Span {
  size_t begin, end;
};

// Splits data[0, n) onto the end of lines. When `spare` is set and the last
// line is at least `spare` bytes long, that line is left out and its span
// returned instead (at most one line can be half of the text).
Span SplitInto(const char* data, size_t n, std::vector<std::string>& lines, size_t spare) {
  BreakFinder breaks(data, n);
  size_t start = 0;
  for (size_t i = breaks.Next(0); i < n; i = breaks.Next(start)) {
    size_t next = i + 1;
    if (data[i] == '\r' && next < n && data[next] == '\n') ++next;
    if (next == n && i - start >= spare) return {start, i};
    lines.emplace_back(data + start, i - start);
    start = next;
  }
  if (start == n) return {n, n};
  if (n - start >= spare) return {start, n};
  lines.emplace_back(data + start, n - start);
  return {n, n};
}

}  // namespace

std::vector<std::string> SplitLines(const std::string& bytes) {
  std::vector<std::string> lines;
  SplitInto(bytes.data(), bytes.size(), lines, SIZE_MAX);
  return lines;
}

std::vector<std::string> SplitLines(std::string&& bytes) {
  std::vector<std::string> lines;
  // A last line that is most of the text keeps the text's own buffer instead
  // of a copy: a command's output of one huge line costs no second copy.
  const Span last = SplitInto(bytes.data(), bytes.size(), lines, bytes.size() / 2 + 1);
  if (last.begin < last.end) {
    bytes.resize(last.end);
    bytes.erase(0, last.begin);
    lines.push_back(std::move(bytes));
  }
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

size_t BoundedReadWant(size_t maxBytes) {
  return maxBytes == SIZE_MAX ? maxBytes : maxBytes + 1;
}

void SettleBoundedRead(bool readOk, size_t maxBytes, RegularFileRead& read) {
  if (!readOk) {
    read.bytes.clear();
    read.outcome = ReadOutcome::kFailed;
  } else if (read.bytes.size() > maxBytes) {
    read.bytes.clear();
    read.outcome = ReadOutcome::kTooLarge;
  } else {
    read.outcome = ReadOutcome::kRead;
  }
}

std::string DescribeReadOutcome(ReadOutcome outcome, size_t maxBytes) {
  switch (outcome) {
    case ReadOutcome::kRead:
      return "read";
    case ReadOutcome::kMissing:
      return "missing";
    case ReadOutcome::kNotRegular:
      return "not a regular file";
    case ReadOutcome::kTooLarge:
      return "larger than " + std::to_string(maxBytes) + " bytes";
    case ReadOutcome::kFailed:
      break;
  }
  return "unreadable";
}

std::string ReadFileBytes(const std::string& path) {
  RegularFileRead read = ReadRegularFile(path, kReadFileLimit);
  switch (read.outcome) {
    case ReadOutcome::kRead:
      return std::move(read.bytes);
    case ReadOutcome::kMissing:
      throw FileError("Cannot open file " + path);
    default:
      throw FileError("Cannot read file " + path + " (" +
                      DescribeReadOutcome(read.outcome, kReadFileLimit) + ")");
  }
}

std::string ReadOrEmpty(const std::string& path) {
  try {
    return ReadFileBytes(path);
  } catch (const FileError&) {
    return {};
  }
}

std::vector<std::string> ReadLines(const std::string& path) {
  return SplitLines(ReadFileBytes(path));
}

bool PathExists(const std::string& path) {
  std::error_code ec;
  return std::filesystem::exists(Utf8Path(path), ec);
}

std::optional<uint64_t> FileSize(const std::string& path) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(Utf8Path(path), ec)) return std::nullopt;
  const auto size = std::filesystem::file_size(Utf8Path(path), ec);
  if (ec) return std::nullopt;
  return static_cast<uint64_t>(size);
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

std::vector<std::string> ListFolderNames(const std::string& folder) {
  std::vector<std::string> names;
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::directory_iterator it(Utf8Path(folder), ec);
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    std::error_code typeError;
    if (it->is_symlink(typeError) || !it->is_directory(typeError)) continue;
    const std::u8string name = it->path().filename().u8string();
    names.emplace_back(name.begin(), name.end());
  }
  return names;
}

bool RemoveTree(const std::string& path) {
  std::error_code ec;
  std::filesystem::remove_all(Utf8Path(path), ec);
  return !ec && !PathExists(path);
}

}  // namespace qx
