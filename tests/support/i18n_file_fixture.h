/*
 * Makes a uniquely named directory under the system's temp path when constructed and deletes it
 * with its contents when destroyed; Put writes files into it and Path gives the full name of one.
 */
#pragma once
// A private folder for language and INI files, removed after the test.
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace qx::test {

class TempFolder {
 public:
  TempFolder() {
    std::random_device rd;
    const auto base = std::filesystem::temp_directory_path();
    // create_directory returns false when the name is already there, so a collision draws another
    // number instead of sharing a folder.
    do {
      root_ = base / ("qxi18n_" + std::to_string(rd()));
    } while (!std::filesystem::create_directory(root_));
  }
  ~TempFolder() {
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  std::string Path(const std::string& relative) const { return (root_ / relative).string(); }
  std::string Put(const std::string& relative, const std::string& bytes) const {
    const auto p = root_ / relative;
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
    return p.string();
  }

 private:
  std::filesystem::path root_;
};

}  // namespace qx::test
