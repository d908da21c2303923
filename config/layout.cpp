/*
 * Works out where the parts of an installation sit and stores the paths in the shared records.
 * Live files hang below os.Location, while templates hang below os.RunnerLocation; config.ini can
 * override some names, and the ports come from the user's settings. The location and the settings
 * must therefore be in the records before ResolveLayout runs. It then fills PHP, Apache, MySQL and
 * the products in turn, taking either the single-product or the all-in-one branch for the last.
 */
#include "config/layout.h"

#include "base/inifile.h"
#include "platform/files.h"
#include "platform/paths.h"

namespace qx {

namespace {

std::string Ini(const Runtime& rt, const std::string& key, const std::string& def) {
  // configIni may be unset, as when the settings failed to load; the built-in default then stands,
  // so a layout can still be resolved.
  return rt.records().configIni ? rt.records().configIni->ReadString(key, def) : def;
}

// Values of config.ini that name files or folders are written for Windows.
std::string IniPath(const Runtime& rt, const std::string& key, const std::string& def) {
  // The defaults passed in are written with backslashes too, so they are converted along with the
  // configured values.
  return NativeSeparators(Ini(rt, key, def));
}

void SetPhpRecord(Runtime& rt) {
  // Location already ends with a separator, so folder names are appended to it directly.
  const std::string& L = rt.records().os.Location;
  const std::string S = Sep();
  rt.records().php.Exe = L + "php" + S + "php.exe";
  rt.records().php.ConfigFile = L + "php" + S + "php.ini";
  rt.records().php.ConfigTemplate =
      rt.records().os.RunnerLocation + IniPath(rt, "php/configfile", "res\\php\\php.ini");
  rt.records().php.LogDir = L + "php" + S + "logs" + S;
}

// The fields set before the web server's status is queried.
void SetApacheNames(Runtime& rt) {
  const std::string& L = rt.records().os.Location;
  const std::string S = Sep();
  rt.records().apache.Exe = L + "apache" + S + "bin" + S + "httpd.exe";
  rt.records().apache.ConfigFile = L + "apache" + S + "conf" + S + "httpd.conf";
  rt.records().apache.ConfigTemplate =
      rt.records().os.RunnerLocation +
      IniPath(rt, "apache/configfile", "res\\apache\\conf\\httpd.conf");
  // A fixed name, not read from config.ini; the status queries of Backup and WatchServices find
  // the service by it.
  rt.records().apache.ServiceName = "apacheqx";
}

void SetApacheRest(Runtime& rt) {
  const std::string& L = rt.records().os.Location;
  const std::string S = Sep();
  // Copied from the user's settings, so a port changed there reaches this record when the layout
  // is resolved again.
  rt.records().apache.Port = rt.records().userConfig.ApachePort;
  rt.records().apache.HtpasswdExe = L + "apache" + S + "bin" + S + "htpasswd.exe";
  rt.records().apache.AuthFile = L + "apache" + S + "auth" + S + ".htaccess";
  rt.records().apache.AccessFileDir =
      rt.records().os.RunnerLocation + IniPath(rt, "apache/AccessFileDir", "res\\qxaccess\\");
  rt.records().apache.AdminerDir = L + "adminer" + S;
  rt.records().apache.HtdocsDir = L + "htdocs" + S;
  rt.records().apache.LogDir = L + "apache" + S + "logs" + S;
}

void SetMysqlNames(Runtime& rt) {
  const std::string& L = rt.records().os.Location;
  const std::string S = Sep();
  rt.records().mysql.ServerExe = L + "mysql" + S + "bin" + S + "mysqld.exe";
  rt.records().mysql.ClientExe = L + "mysql" + S + "bin" + S + "mysql.exe";
  rt.records().mysql.ConfigFile = L + "mysql" + S + "my.ini";
  rt.records().mysql.ConfigTemplate =
      rt.records().os.RunnerLocation + IniPath(rt, "mysql/configfile", "res\\mysql\\my.ini");
  rt.records().mysql.ServiceName = "mysqlqx";
}

void SetMysqlRest(Runtime& rt) {
  rt.records().mysql.Port = rt.records().userConfig.MysqlPort;
  rt.records().mysql.BaseDir = rt.records().os.Location + "mysql" + Sep();
}

// One product of the all-in-one layout; `system` puts its PHP configuration
// below the product's system folder.
void SetBundledProduct(Runtime& rt, ProductSystemConfig& p, const std::string& id, bool system,
                       bool readVersion) {
  const std::string& L = rt.records().os.Location;
  const std::string S = Sep();
  const std::string M = IniPath(rt, "product/myconfig", "config\\my.php");
  p.Id = id;
  // The id is part of the key: "pomerel" reads product/pomerelTitle.
  p.Title = Ini(rt, "product/" + id + "Title", "");
  p.VersionFile = L + id + S + "VERSION";
  // Reading versions is optional because it opens a file for each product; without it the Version
  // field keeps what it had.
  if (readVersion) p.Version = ReadVersionFile(rt, p.VersionFile);
  p.MyConfigFile = L + id + S + (system ? "system" + S : "") + M;
  p.ProductDir = L + id + S;
  p.BinDir = L + id + S + "bin" + S;
  p.LogDir = L + id + S + "tmp" + S + "log" + S;
}

void SetProductRecords(Runtime& rt, bool readVersions) {
  const std::string& L = rt.records().os.Location;
  const std::string S = Sep();
  ProductSystemConfig& p = rt.records().product;
  p.Id = Ini(rt, "product/id", "quorix");
  p.Title = Ini(rt, "product/title", "");
  const std::string M = IniPath(rt, "product/myconfig", "config\\my.php");

  if (!IsAllInOne(rt)) {
    const std::string& I = p.Id;
    p.VersionFile = L + I + S + "VERSION";
    if (readVersions) p.Version = ReadVersionFile(rt, p.VersionFile);
    p.ProductDir = L + I + S;
    p.BinDir = L + I + S + "bin" + S;
    p.LogDir = L + I + S + "tmp" + S + "log" + S;
    p.ProVersion = Ini(rt, "product/proversion", "");
    // ProVersion keeps the text as configured, while P is the same text made fit for building
    // paths.
    const std::string P = NativeSeparators(p.ProVersion);
    // Without the test an empty proversion would give Location plus a second separator, which
    // names the installation folder itself and not a product's.
    p.ProDir = P.empty() ? std::string() : L + P + S;
    p.MyConfigFile = L + I + S + M;
    if (!P.empty()) {
      p.ProMyConfigFile = L + P + S + M;
      p.ProLogDir = L + P + S + "tmp" + S + "log" + S;
    }
  } else {
    p.MyConfigFile = M;  // the building block of the three products' files
    SetBundledProduct(rt, rt.records().pomerelProduct, "pomerel", true, readVersions);
    SetBundledProduct(rt, rt.records().quorixProduct, "quorix", false, readVersions);
    SetBundledProduct(rt, rt.records().tavolineProduct, "tavoline", false, readVersions);
  }

  // An unset script must stay an empty string, not become the product's folder: InitScripts tests
  // InitBatFile for empty to tell that none is configured. BackFile below follows the same rule.
  const std::string initBat = IniPath(rt, "product/initbat", "");
  p.InitBatFile = initBat.empty() ? std::string() : L + p.Id + S + initBat;
  const std::string backFile = IniPath(rt, "product/backfile", "");
  p.BackFile = backFile.empty() ? std::string() : L + p.Id + S + backFile;
}

}  // namespace

void ResolveLayout(Runtime& rt, bool readVersions) {
  SetPhpRecord(rt);
  SetApacheNames(rt);
  SetApacheRest(rt);
  SetMysqlNames(rt);
  SetMysqlRest(rt);
  SetProductRecords(rt, readVersions);
}

std::string ReadVersionFile(const Runtime& rt, const std::string& path) {
  // Bound by reference, so neither path is copied; both outlive the read.
  const std::string& file = path.empty() ? rt.records().product.VersionFile : path;
  try {
    std::vector<std::string> lines = ReadLines(file);
    // An empty file gives no lines, and front() on an empty vector would be undefined.
    return lines.empty() ? std::string() : lines.front();
  } catch (const FileError&) {
    return {};  // a missing VERSION file reads as an empty version
  }
}

}  // namespace qx
