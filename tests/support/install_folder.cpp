/*
 * Builds an installation tree for a test in separate steps. LayOut or LayOutWith fills the
 * runtime's records from settings text, MakeFolders creates the directories those records name,
 * and StageTemplates writes small template files at fixed relative paths. MakeFolders therefore
 * needs the records filled first, while StageTemplates reads none of them.
 */
#include "support/install_folder.h"

#include <filesystem>
#include <memory>

#include "base/inifile.h"
#include "config/layout.h"
#include "config/program_folder.h"
#include "platform/files.h"
#include "platform/paths.h"

namespace qx::test {

namespace fs = std::filesystem;

InstallFolder::InstallFolder(const std::string& prefix) : TempDir(prefix) {
  MakeDir("runner");
}

std::string InstallFolder::ConfigIni(const std::string& productId) {
  return "[product]\r\nid = " + productId +
         "\r\ntitle = Quorix\r\ninitbat = bin\\init.bat\r\nbackfile = bin\\backup.php\r\n";
}

void InstallFolder::LayOut(Runtime& rt, const std::string& productId) const {
  LayOutWith(rt, ConfigIni(productId));
}

void InstallFolder::LayOutWith(Runtime& rt, const std::string& configIniText) const {
  rt.records().os.Exe = Program();
  rt.records().os.Location = Location();
  rt.records().os.RunnerLocation = RunnerLocationIn(Location());
  TempDir scratch("qxini_");
  rt.records().configIni = std::make_unique<TIniFile>(scratch.Put("config.ini", configIniText));
  ResolveLayout(rt);
  rt.records().configIni.reset();
}

void InstallFolder::MakeFolders(const Runtime& rt) const {
  // For records that hold a file path, the folder above it is what has to exist: "a/conf/x.ini"
  // gives "a/conf".
  auto folderOf = [](const std::string& file) { return fs::path(file).parent_path().string(); };
  std::vector<std::string> dirs = {
      folderOf(rt.records().php.Exe),         rt.records().php.LogDir,
      folderOf(rt.records().apache.Exe),      folderOf(rt.records().apache.ConfigFile),
      folderOf(rt.records().apache.AuthFile), rt.records().apache.LogDir,
      rt.records().apache.HtdocsDir,          rt.records().apache.AdminerDir,
      folderOf(rt.records().mysql.ServerExe), folderOf(rt.records().mysql.ConfigFile)};
  const bool allInOne = IsAllInOne(rt);
  for (const ProductSystemConfig* p :
       {&rt.records().product, &rt.records().quorixProduct, &rt.records().pomerelProduct,
        &rt.records().tavolineProduct}) {
    // A product with an empty ProductDir has no folders to make. In an all-in-one installation the
    // main product record is skipped as well, and the three others supply the folders.
    if (p->ProductDir.empty() || (p == &rt.records().product && allInOne)) continue;
    dirs.push_back(folderOf(p->MyConfigFile));
    dirs.push_back(p->BinDir);
    // Joined without a separator, so ProductDir has to end in one.
    dirs.push_back(p->ProductDir + "www");
  }
  for (const auto& d : dirs) MakeDirs(d);
}

void InstallFolder::StageTemplates(const std::string& accessDir) const {
  for (const char* d :
       {"php", "apache/conf", "apache/auth", "mysql", "htdocs", "adminer", "quorix/www",
        "pomerel/www", "tavoline/www", "All/www", "shop/www", "shoppro/www"})
    MakeDir(d);
  // accessDir is joined as plain text and needs its trailing slash: the default with "pro" gives
  // runner/res/qxaccess/pro.qxaccess.
  for (const char* t : {"adminer", "htdocs", "default", "pro", "quorix", "pomerel", "tavoline"})
    Put(accessDir + t + ".qxaccess", "%AUTH_CONFIG%\r\n");
  Put("runner/res/php/php.ini", "[PHP]\r\n");
  Put("runner/res/apache/conf/httpd.conf", "Listen %APACHE_PORT%\r\n");
  Put("runner/res/mysql/my.ini", "[mysqld]\r\nport=%MYSQL_PORT%\r\n");
}

}  // namespace qx::test
