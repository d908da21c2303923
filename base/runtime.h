#pragma once
// The process-wide records of the control panel and the setup around them,
// gathered in one context that main() creates and every operation receives.
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "base/records_owner.h"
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
  // Database dumps: config.user.json's "dump" object.
  bool DailyDump = true;          // "daily": a dump once a day while the database runs
  std::string DumpFolder;         // "folder": empty for the program folder's mysql\dumps\ .
  int32_t DumpKeep = 7;           // "keep": how many complete dumps retention keeps
  int64_t DumpMaxTotalMB = 2048;  // "maxTotalMB": the most all of them may take together
};

// What operations change: the records (os .. userConfig, the two settings
// documents) and the message panel's line state that their writers keep.
// One thread at a time owns them (RecordsOwner); Runtime::records() is the
// only way to them.
struct Records {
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

  // The message panel's writers: whether a line has begun that its job may
  // still complete, and the lines held back until it is (panel.h).
  bool panelLineOpen = false;
  std::string panelNotesAfterLine;

  Records();
  ~Records();
  Records(const Records&) = delete;
  Records& operator=(const Records&) = delete;
};

// What start-up sets once and nothing changes after it: the ports to the
// world, the switches and the language catalogue. Any thread may read it once
// start-up has ended (the window's poll does, while the GUI thread owns the
// records); a function that needs no record takes this alone.
struct Setup {
  Setup(Platform& platform, Ui& ui);
  ~Setup();
  Setup(const Setup&) = delete;
  Setup& operator=(const Setup&) = delete;

  Platform& platform;
  Ui& ui;

  int32_t DebugMode = 0;
  // Whether the trace has written its heading; any thread that traces may be
  // the first.
  mutable std::atomic<bool> consoleOpen{false};

  // The bound on every external command's output and exit together: one hung
  // sc, net, client or script must not keep an operation, and the window,
  // busy for ever. Tests shorten it.
  int32_t CommandTimeoutMs = 120000;

  // Language catalogue state.
  std::unique_ptr<LanguageCatalogue> languageValues;
  std::string CurrentLanguage;
  std::string LanguageDir;
};

// The context main() creates and every operation receives: the setup, read
// directly (rt.platform, rt.DebugMode), and the records, through the accessor
// that checks the calling thread owns them (rt.records().apache.Port).
class Runtime : public Setup {
 public:
  Runtime(Platform& platform, Ui& ui);
  ~Runtime();

  Records& records() {
    owner_.Check();
    return records_;
  }
  const Records& records() const {
    owner_.Check();
    return records_;
  }
  // For a job on another thread: RecordsHold hold(rt.recordsOwner());
  RecordsOwner& recordsOwner() { return owner_; }

 private:
  RecordsOwner owner_;
  Records records_;
};

// "message/version" etc.: the catalogue text or the built-in default.
std::string Lang(const Setup& rt, const std::string& key, const std::string& def);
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
