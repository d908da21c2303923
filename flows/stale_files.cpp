/*
 * Deletes leftovers of earlier runs, recognised by file name alone. RemoveStaleFiles first clears
 * the database option files from the runner folder, then goes through each folder the program
 * writes into for temporary files of atomic writes. Staging copies of the password file are looked
 * for only in that file's own folder. The folders come from the records, so their paths must be
 * resolved beforehand.
 */
#include "flows/stale_files.h"

#include <set>
#include <string>

#include "base/panel.h"
#include "base/trace.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "site/auth.h"

namespace qx {

namespace {

// A string shorter than the prefix simply compares unequal, so no length check is needed.
bool StartsWith(const std::string& s, const std::string& prefix) {
  return s.compare(0, prefix.size(), prefix) == 0;
}

bool EndsWith(const std::string& s, const std::string& suffix) {
  // The length check must come first: without it the subtraction would wrap around and compare
  // would throw for a short name.
  return s.size() >= suffix.size() &&
         s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Every folder the program writes a file into.
std::set<std::string> WrittenFolders(const Runtime& rt) {
  // Several of these files can share a folder; the set makes sure that each folder is listed only
  // once. A path without a folder part, such as one not configured, is left out.
  std::set<std::string> folders;
  auto add = [&](const std::string& path) {
    const std::string folder = FolderOf(path);
    if (!folder.empty()) folders.insert(folder);
  };
  for (const std::string* file :
       {&rt.records().os.UserConfigFile, &rt.records().php.ConfigFile,
        &rt.records().apache.ConfigFile, &rt.records().apache.AuthFile,
        &rt.records().mysql.ConfigFile, &rt.records().product.MyConfigFile,
        &rt.records().product.ProMyConfigFile})
    add(*file);
  for (const std::string* folder : {&rt.records().os.RunnerLocation,
                                    &rt.records().apache.AdminerDir, &rt.records().apache.HtdocsDir,
                                    &rt.records().product.ProductDir, &rt.records().product.ProDir})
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
  for (const std::string& name : ListFileNames(rt.records().os.RunnerLocation)) {
    if (!StartsWith(name, "qxlogin-") || !EndsWith(name, ".cnf")) continue;
    const std::string path = rt.records().os.RunnerLocation + name;
    if (RemoveFile(path)) {
      TraceLog(rt, "> RemoveStaleFiles: option file removed", path);
    } else {
      PrintFormatMessage(
          rt, Lang(rt, "message/staleOptionFile", "无法删除遗留的数据库登录选项文件：%s"), {path});
    }
  }
  // The password file's staging copies are made beside it, and only there.
  const std::string authFolder = FolderOf(rt.records().apache.AuthFile);
  // What remains after the folder is the bare file name. If no password file is configured both
  // are empty, and the folder test below matches nothing, since the set holds no empty folder.
  const std::string authName = rt.records().apache.AuthFile.substr(authFolder.size());
  for (const std::string& folder : WrittenFolders(rt)) {
    for (const std::string& name : ListFileNames(folder)) {
      const bool ours = IsAtomicWriteTemporary(name) ||
                        (folder == authFolder && IsPasswordStagingName(name, authName));
      if (!ours) continue;
      const std::string path = folder + name;
      // A failure here goes to the trace only; the option files above hold a password, so theirs
      // is told on the panel.
      TraceLog(rt, "> RemoveStaleFiles: " + path, RemoveFile(path) ? "removed" : "not removed");
    }
  }
}

}  // namespace qx
