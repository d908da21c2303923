#pragma once
// File access shared by every subsystem. Bytes are kept as they are: no
// decoding, no re-encoding.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace qx {

class FileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

bool FileExists(const std::string& path);
bool DirExists(const std::string& path);

// What a bounded read of a regular file found.
enum class ReadOutcome { kRead, kMissing, kNotRegular, kTooLarge, kFailed };
struct RegularFileRead {
  ReadOutcome outcome = ReadOutcome::kFailed;
  std::string bytes;  // the whole file when kRead, nothing otherwise
};
// The whole of a regular file of at most maxBytes. The file is opened without
// waiting (a FIFO in its place has no writer to wait for) and its type is
// checked on the open file itself, so a FIFO, a device (a link to /dev/zero,
// Windows' CON) or a folder is refused however it got there. Never throws.
RegularFileRead ReadRegularFile(const std::string& path, size_t maxBytes);
// A few words for a refusal, for a list of what could not be read:
// "missing", "not a regular file", "larger than 1048576 bytes", "unreadable".
std::string DescribeReadOutcome(ReadOutcome outcome, size_t maxBytes);

// Whether anything is there: a file, a folder, a FIFO, a device.
bool PathExists(const std::string& path);

// The most ReadFileBytes reads: far above any file the program reads whole
// (settings, templates, configuration, language files).
inline constexpr size_t kReadFileLimit = 256u << 20;
// Whole file as bytes (ReadRegularFile with kReadFileLimit); throws FileError
// when it cannot be opened or read, is no regular file, or is larger.
std::string ReadFileBytes(const std::string& path);
// The same, with a file that is missing or unreadable read as no bytes: for
// readers to which such a file means "nothing said".
std::string ReadOrEmpty(const std::string& path);
// Splits at CR LF, LF or a lone CR; a break at the very end adds no empty line.
std::vector<std::string> SplitLines(const std::string& bytes);
// The same, free to reuse the text's buffer for a last line that is most of it.
std::vector<std::string> SplitLines(std::string&& bytes);
std::vector<std::string> ReadLines(const std::string& path);  // throws FileError
// The size of a regular file; nothing when it is missing or cannot be asked.
std::optional<uint64_t> FileSize(const std::string& path);
// At most maxBytes from offset on (fewer, or none, where the file ends first);
// throws FileError when it cannot be opened or read, or is no regular file
// (opened as ReadRegularFile opens it).
std::string ReadFileRange(const std::string& path, uint64_t offset, size_t maxBytes);
// Atomic replacement: a temporary file beside the target, flushed, then renamed
// over it. Keeps the old file's permissions, writes through a symbolic link to
// its target, and refuses (FileError "Can not open file.") a target that is
// read-only. ownerOnly makes the file readable by its owner only (POSIX: a new
// file is created 0600, an existing one loses its group and other bits).
void WriteFileAtomic(const std::string& path, const std::string& bytes, bool ownerOnly = false);
// Every line followed by CR LF; no line at all writes zero bytes.
void WriteLines(const std::string& path, const std::vector<std::string>& lines);
bool RemoveFile(const std::string& path);
bool RenameFile(const std::string& from, const std::string& to);  // replaces `to`
bool MakeDirs(const std::string& path);
// The names of the regular files directly in a folder; none when it cannot be read.
std::vector<std::string> ListFileNames(const std::string& folder);
// The names of the folders directly in a folder (not links to folders); none
// when it cannot be read.
std::vector<std::string> ListFolderNames(const std::string& folder);
// Removes a folder and everything in it; a link in it is removed, never
// followed. True when nothing is left.
bool RemoveTree(const std::string& path);

}  // namespace qx
