#pragma once
// A folder of its own per test under the system's temporary folder, removed
// with everything in it afterwards. The name is letters, digits and "_" only,
// so it passes the program folder check.
#include <stdlib.h>

#include <filesystem>
#include <stdexcept>
#include <string>

namespace qx::test {

class TempDir {
 public:
  explicit TempDir(const std::string& prefix = "qxtest_") {
    std::string tmpl = (std::filesystem::temp_directory_path() / (prefix + "XXXXXX")).string();
    if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed for " + tmpl);
    path_ = std::filesystem::canonical(tmpl).string();
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }  // without a trailing separator
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

}  // namespace qx::test
