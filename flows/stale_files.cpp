#include "flows/stale_files.h"

#include <set>
#include <string>

#include "base/panel.h"
#include "base/trace.h"
#include "platform/files.h"
#include "site/auth.h"

namespace qx {

namespace {

bool StartsWith(const std::string& s, const std::string& prefix) {
  return s.compare(0, prefix.size(), prefix) == 0;
}

bool EndsWith(const std::string& s, const std::string& suffix) {
  return s.size() >= suffix.size() &&
         s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

std::string FolderOf(const std::string& path) {
  const size_t cut = path.find_last_of("/\\");
  return cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
}

// Every folder the program writes a file into.
std::set<std::string> WrittenFolders(const Runtime& rt) {
  std::set<std::string> folders;
  auto add = [&](const std::string& path) {
    const std::string folder = FolderOf(path);
    if (!folder.empty()) folders.insert(folder);
  };
  for (const std::string* file :
       {&rt.os.UserConfigFile, &rt.php.ConfigFile, &rt.apache.ConfigFile, &rt.apache.AuthFile,
        &rt.mysql.ConfigFile, &rt.product.MyConfigFile, &rt.product.ProMyConfigFile})
    add(*file);
  for (const std::string* folder :
       {&rt.os.RunnerLocation, &rt.apache.AdminerDir, &rt.apache.HtdocsDir, &rt.product.ProductDir,
        &rt.product.ProDir})
    add(*folder);
  if (IsAllInOne(rt)) {
    for (const ProductSystemConfig* p : BundledProducts(rt)) {
      add(p->MyConfigFile);
      add(p->ProductDir);
    }
  }
  return folders;
}

// The temporary names of an atomic write.
bool IsAtomicWriteTemporary(const std::string& name) {
  return name.find(".qxtmp") != std::string::npos;
}

}  // namespace

void RemoveStaleFiles(Runtime& rt) {
  for (const std::string& name : ListFileNames(rt.os.RunnerLocation)) {
    if (!StartsWith(name, "qxlogin-") || !EndsWith(name, ".cnf")) continue;
    const std::string path = rt.os.RunnerLocation + name;
    if (RemoveFile(path)) {
      TraceLog(rt, "> RemoveStaleFiles: option file removed", path);
    } else {
      PrintFormatMessage(
          rt, Lang(rt, "message/staleOptionFile", "无法删除遗留的数据库登录选项文件：%s"), {path});
    }
  }
  // The password file's staging copies are made beside it, and only there.
  const std::string authFolder = FolderOf(rt.apache.AuthFile);
  const std::string authName = rt.apache.AuthFile.substr(authFolder.size());
  for (const std::string& folder : WrittenFolders(rt)) {
    for (const std::string& name : ListFileNames(folder)) {
      const bool ours = IsAtomicWriteTemporary(name) ||
                        (folder == authFolder && IsPasswordStagingName(name, authName));
      if (!ours) continue;
      const std::string path = folder + name;
      TraceLog(rt, "> RemoveStaleFiles: " + path, RemoveFile(path) ? "removed" : "not removed");
    }
  }
}

}  // namespace qx
