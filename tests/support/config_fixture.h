#pragma once
// A private installation folder per test: <tmp>/qxcfg_<n>/QuorixRunner is the
// program, runner/ beside it. The folder name holds only characters the
// install-path check admits.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "base/runtime.h"
#include "fakes/fake_platform.h"
#include "fakes/fake_ui.h"
#include "platform/paths.h"

namespace qx::test {

class InstallFolder {
 public:
  InstallFolder() {
    // create_directory succeeds for one caller only, so parallel test
    // processes never share a folder.
    std::random_device rd;
    const auto base = std::filesystem::temp_directory_path();
    do {
      root_ = base / ("qxcfg_" + std::to_string(rd()));
    } while (!std::filesystem::create_directory(root_));
    std::filesystem::create_directories(root_ / "runner");
  }
  ~InstallFolder() {
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }
  InstallFolder(const InstallFolder&) = delete;
  InstallFolder& operator=(const InstallFolder&) = delete;

  std::string Root() const { return root_.string(); }
  std::string Location() const { return Root() + Sep(); }
  std::string Runner() const { return Location() + "runner/"; }
  std::string Program() const { return Location() + "QuorixRunner"; }

  // Writes bytes at a path relative to the folder, creating parent folders.
  void Put(const std::string& relative, const std::string& bytes) const {
    const auto p = root_ / relative;
    std::filesystem::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary);
    out << bytes;
  }
  std::string Get(const std::string& relative) const {
    std::ifstream in(root_ / relative, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  // The server configuration templates start-up regenerates from, and the
  // folders their products go to.
  void StageTemplates(const std::string& accessDir = "runner/res/qxaccess/") const {
    for (const char* d :
         {"php", "apache/conf", "apache/auth", "mysql", "htdocs", "adminer", "quorix/www",
          "pomerel/www", "tavoline/www", "All/www", "shop/www", "shoppro/www"})
      std::filesystem::create_directories(root_ / d);
    for (const char* t : {"adminer", "htdocs", "default", "pro", "quorix", "pomerel", "tavoline"})
      Put(accessDir + t + ".qxaccess", "%AUTH_CONFIG%\r\n");
    Put("runner/res/php/php.ini", "[PHP]\r\n");
    Put("runner/res/apache/conf/httpd.conf", "Listen %APACHE_PORT%\r\n");
    Put("runner/res/mysql/my.ini", "[mysqld]\r\nport=%MYSQL_PORT%\r\n");
  }
  bool Has(const std::string& relative) const { return std::filesystem::exists(root_ / relative); }

 private:
  std::filesystem::path root_;
};

// Fake platform and Ui, a fresh runtime, and the program placed in its own folder.
class ConfigTest : public ::testing::Test {
 protected:
  ConfigTest() { platform.programPath = dir.Program(); }

  InstallFolder dir;
  FakePlatform platform;
  FakeUi ui;
  Runtime rt{platform, ui};
};

}  // namespace qx::test
