#pragma once
// The one temporary folder of the tests and benchmarks: a folder of its own
// under the system's temporary folder, removed with everything in it
// afterwards. Its path passes the program folder check (letters, digits, "_"
// and "/" only), so an installation can be laid out in it.
#include <string>

#include "platform/paths.h"

namespace qx::test {

class TempDir {
 public:
  explicit TempDir(const std::string& prefix = "qxtest_");
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }  // without a trailing separator
  // With the system's separator at the end, as the program spells its own folder.
  std::string Location() const { return path_ + Sep(); }
  std::string operator/(const std::string& relative) const { return path_ + "/" + relative; }

  // Writes bytes at a path below the folder, making the folders on the way;
  // returns the full path.
  std::string Put(const std::string& relative, const std::string& bytes) const;
  std::string Get(const std::string& relative) const;  // "" when missing
  bool Has(const std::string& relative) const;
  std::string MakeDir(const std::string& relative) const;  // returns the full path

  // Leaves the folder on disk for a look after the run.
  void Keep() { keep_ = true; }

 private:
  std::string path_;
  bool keep_ = false;
};

// The folder temporary folders are made in: $TMPDIR when its path would pass
// the program folder check, else /tmp.
std::string TempBase();

// Writes bytes at a full path, making its folders first.
void PutFile(const std::string& path, const std::string& bytes);
// The file's bytes, or "(missing)" when there is no such file.
std::string GetFile(const std::string& path);
// Copies a file, or a folder with everything below it, replacing what is there.
void CopyTree(const std::string& from, const std::string& to);

}  // namespace qx::test
