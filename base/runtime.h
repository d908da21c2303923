#pragma once
// The process-wide records of the control panel, gathered in one context that
// main() creates and every operation receives.
#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "base/ui.h"
#include "platform/platform.h"

namespace qx {

class TIniFile;
class LanguageCatalogue;
struct UserConfigStore;  // the JSON document of config.user.json

struct OsEnvironment {
  std::string Exe;
  std::string Location;  // program folder with its trailing separator
  std::string ConfigFile;
  std::string UserConfigFile;
  std::string RunnerLocation;  // Location + "runner" + "/"
  std::string Architecture;    // "x86" or "x64"
};

struct PhpConfig {
  std::string Version, Exe, ConfigFile, ConfigTemplate, LogDir;
};

struct ApacheConfig {
  std::string Version, Exe, HtpasswdExe, AuthFile, ConfigFile, ServiceName, Status;
  int32_t Port = 0;
  std::string ConfigTemplate, AccessFileDir, AdminerDir, HtdocsDir, LogDir;
};

struct MysqlConfig {
  std::string Version, ServerExe, ClientExe, ConfigFile, ConfigTemplate, ServiceName, Status;
  int32_t Port = 0;
  std::string BaseDir;
};

struct ProductSystemConfig {
  std::string Version, MyConfigFile, VersionFile, InitBatFile, BinDir, ProductDir, ProDir, BackFile,
      Id, Title, ProVersion, ProMyConfigFile, LogDir, ProLogDir;
};

struct UserConfiguration {
  int32_t ApachePort = 80;
  int32_t MysqlPort = 3306;
  std::string Language = "zh_cn";
  bool AutoChangePort = false;
  bool EnableApacheAuth = true;
  std::string ApacheAuthAccount;
  std::string ApacheAuthPassword;
  bool ForceX86 = false;
};

struct Runtime {
  Runtime(Platform& platform, Ui& ui);
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  Platform& platform;
  Ui& ui;

  OsEnvironment os;
  PhpConfig php;
  ApacheConfig apache;
  MysqlConfig mysql;
  ProductSystemConfig product, quorixProduct, pomerelProduct, tavolineProduct;
  UserConfiguration userConfig;

  std::unique_ptr<TIniFile> configIni;               // config.ini; LoadConfig .. ReleaseConfig
  std::unique_ptr<UserConfigStore> userConfigStore;  // config.user.json document
  // Set by LoadConfig when config.user.json held no usable settings: the name
  // the unreadable file moves to before the first save replaces it.
  std::string userConfigAside;

  int32_t DebugMode = 0;
  bool consoleOpen = false;

  // The bound on every external command's output and exit together: one hung
  // sc, net, client or script must not keep an operation, and the window,
  // busy for ever. Tests shorten it.
  int32_t CommandTimeoutMs = 120000;

  // The message panel's writers: whether a line has begun that its job may
  // still complete, and the lines held back until it is (panel.h).
  bool panelLineOpen = false;
  std::string panelNotesAfterLine;

  // Language catalogue state.
  std::unique_ptr<LanguageCatalogue> languageValues;
  std::string CurrentLanguage;
  std::string LanguageDir;

  // Random generator seeded by LoadConfig from the tick count (kept for the
  // record; passwords draw from the platform's cryptographic source).
  uint64_t randomSeed = 0;

  // Set by the start-up when the program must end before the event loop.
  bool terminateRequested = false;
};

// "message/version" etc.: the catalogue text or the built-in default.
std::string Lang(const Runtime& rt, const std::string& key, const std::string& def);
// The same from a catalogue of one's own (null: the default), for a reader
// that must not touch the runtime's while another thread may reload it.
std::string LangIn(const LanguageCatalogue* catalogue, const std::string& key,
                   const std::string& def);

// The all-in-one layout bundles three products under the product id "all".
bool IsAllInOne(const Runtime& rt);
// The three bundled products' records in the order the layout lists them
// (quorix, tavoline, pomerel).
std::array<const ProductSystemConfig*, 3> BundledProducts(const Runtime& rt);

}  // namespace qx
