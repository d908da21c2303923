// php.exe of the Windows stand-in world: --version, and the demo product's
// backup script, recognised by its "winsim: backup" marker, done as that
// script does it: a database dump (the login of config\my.php checked
// against the stand-in database) and a list of the product's files, below
// <product>\backup\<yyyymm>\, each half reported on a line of its own.
#include "accounts.h"
#include "winsim_win.h"

namespace {

using namespace winsim;

// The value of "$config->db-><name> = '...';" (PHP single-quoted).
std::string ConfigValue(const std::string& text, const std::string& name) {
  const std::string key = "$config->db->" + name;
  for (const auto& line : Lines(text)) {
    size_t p = line.find(key);
    if (p == std::string::npos) continue;
    // Starts behind the key; a line that has the key but no quote is passed over and the search
    // goes on.
    p = line.find('\'', p + key.size());
    if (p == std::string::npos) continue;
    std::string out;
    for (size_t i = p + 1; i < line.size(); ++i) {
      if (line[i] == '\\' && i + 1 < line.size() && (line[i + 1] == '\\' || line[i + 1] == '\'')) {
        out += line[++i];
      } else if (line[i] == '\'') {
        return out;
      } else {
        out += line[i];
      }
    }
  }
  // Callers cannot tell a missing setting from one set to ''; both give empty text.
  return {};
}

// Returns one line of text for success and failure alike, which Backup prints; the wording alone
// tells them apart.
std::string BackupDatabase(const std::string& product, const std::string& folder,
                           const std::string& stamp) {
  std::string conf;
  if (!ReadFileText(product + "\\config\\my.php", conf))
    return "Backuping database failed: cannot read config\\my.php";
  // A missing port becomes 0, which LoopbackAnswers refuses, so it ends in the "Can't connect"
  // message.
  const int port = std::atoi(ConfigValue(conf, "port").c_str());
  const std::string user = ConfigValue(conf, "user");
  if (!LoopbackAnswers(port))
    return "Backuping database failed: Can't connect to MySQL server on '127.0.0.1:" +
           std::to_string(port) + "'";
  Accounts accounts = LoadAccounts();
  const std::string account = user + "@localhost";
  // The count test keeps operator[] from adding an unknown account to the map.
  if (!accounts.count(account) || accounts[account] != ConfigValue(conf, "password"))
    return "Backuping database failed: Access denied for user '" + user + "'@'localhost'";
  const std::string dump = folder + "\\database_" + stamp + ".sql";
  if (!WriteFileText(dump, "-- stand-in dump of " + ConfigValue(conf, "name") + "\r\n"))
    return "Backuping database failed: cannot write " + dump;
  return "Backuping database, successfully saved to " + dump;
}

// Calls itself for each subfolder and carries the path relative to the product in `prefix`, so a
// file in config is listed as config\my.php. Folders get no line of their own, and one that cannot
// be searched adds nothing.
void ListFiles(const std::string& folder, const std::string& prefix, std::string& out) {
  WIN32_FIND_DATAW fd;
  HANDLE h = FindFirstFileW(Widen(folder + "\\*").c_str(), &fd);
  if (h == INVALID_HANDLE_VALUE) return;
  do {
    const std::string name = Narrow(fd.cFileName);
    // Following "." or ".." would lead the recursion round in circles. "backup" is left out at
    // every depth, so earlier backups do not get into the list.
    if (name == "." || name == ".." || name == "backup") continue;
    if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
      ListFiles(folder + "\\" + name, prefix + name + "\\", out);
    else
      out += prefix + name + "\r\n";
  } while (FindNextFileW(h, &fd));
  FindClose(h);
}

int Backup(const std::string& script) {
  // Two folders up from the script: C:\demo\bin\job.php gives C:\demo.
  const std::string product = FolderOf(FolderOf(script));
  SYSTEMTIME t;
  GetLocalTime(&t);
  const std::string folder = product + "\\backup\\" + std::to_string(t.wYear) + TwoDigits(t.wMonth);
  // The folder must exist before either half runs, since both write into it.
  if (!MakeDirs(folder)) {
    Out("Backuping failed: cannot create " + folder + "\r\n");
    return 1;
  }
  // Built from the one time read above, so dump and list carry the same stamp. 5 March 2024,
  // 07:08:09 gives 20240305070809; the filled zeros keep names in time order.
  const std::string stamp = std::to_string(t.wYear) + TwoDigits(t.wMonth) + TwoDigits(t.wDay) +
                            TwoDigits(t.wHour) + TwoDigits(t.wMinute) + TwoDigits(t.wSecond);
  std::string files;
  ListFiles(product, "", files);
  const std::string list = folder + "\\files_" + stamp + ".txt";
  Out("Backup of " + product.substr(product.find_last_of('\\') + 1) + " to " + folder + "\r\n" +
      BackupDatabase(product, folder, stamp) + "\r\n" +
      (WriteFileText(list, files) ? "Backuping files, successfully saved to " + list
                                  : "Backuping files failed: cannot write " + list) +
      "\r\n");
  // The exit code is 0 even when one half failed; a caller has to read the two report lines.
  return 0;
}

}  // namespace

int main() {
  LogInvocation();
  const auto args = Args();
  if (args.size() < 2) {
    Err("php.exe: the stand-in interpreter needs a script\r\n");
    return 1;
  }
  // Must come before the read below, which would take the switch for a script's path.
  if (args[1] == "--version" || args[1] == "-v") {
    Out("PHP 8.2.12 (cli) (built: Oct 24 2023 21:15:15) (ZTS Visual C++ 2019 x64)\r\n"
        "Copyright (c) The PHP Group\r\nZend Engine v4.2.12, Copyright (c) Zend Technologies\r\n");
    return 0;
  }
  std::string source;
  if (!ReadFileText(args[1], source)) {
    Out("Could not open input file: " + args[1] + "\r\n");
    return 1;
  }
  // The marker in the content decides, not the script's name.
  if (source.find("winsim: backup") != std::string::npos) return Backup(args[1]);
  Out("PHP Warning:  the stand-in php.exe runs only the demo product's backup script, not " +
      args[1] + "\r\n");
  return 1;
}
