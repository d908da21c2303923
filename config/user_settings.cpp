#include "config/user_settings.h"

#include <cstdint>
#include <string>

#include "base/digits.h"
#include "base/format.h"
#include "base/inifile.h"
#include "base/panel.h"
#include "base/trace.h"
#include "config/auth_account.h"
#include "config/date_time_days.h"
#include "config/env_checks.h"
#include "config/program_folder.h"
#include "config/whole_number.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/tcp_port.h"

namespace qx {

namespace {

using Json = nlohmann::ordered_json;

// A fresh name beside the settings file for a copy we could not read.
std::string AsideName(const Runtime& rt) {
  const LocalDateTime t = rt.platform.LocalNow();
  const std::string base = rt.records().os.UserConfigFile + ".broken-" + std::to_string(t.year) +
                           TwoDigits(t.month) + TwoDigits(t.day) + "-" + TwoDigits(t.hour) +
                           TwoDigits(t.minute) + TwoDigits(t.second);
  std::string name = base;
  for (int n = 2; FileExists(name); ++n) name = base + "-" + std::to_string(n);
  return name;
}

// The program's own file nests three levels; 64 leaves room for anything a
// person adds by hand. Writing a document back (and copying or comparing one)
// recurses once per level, so a deeper one would overflow the stack at the
// first save.
constexpr int kMaxNesting = 64;

struct TooDeep : std::exception {};

const Json* Member(const Json& doc, const std::string& object, const std::string& name) {
  const Json* holder = &doc;
  if (!object.empty()) {
    auto it = doc.find(object);
    if (it == doc.end() || !it->is_object()) return nullptr;
    holder = &*it;
  }
  auto it = holder->find(name);
  return it == holder->end() ? nullptr : &*it;
}

int32_t ReadPort(const Json& doc, const std::string& object, int32_t def) {
  const Json* m = Member(doc, object, "port");
  if (!m || !m->is_number_integer()) return def;
  const int64_t v = m->get<int64_t>();
  if (m->is_number_unsigned() && m->get<uint64_t>() > static_cast<uint64_t>(kMaxPort)) return def;
  return IsValidPort(v) ? static_cast<int32_t>(v) : def;
}

bool ReadBool(const Json& doc, const std::string& name, bool def) {
  const Json* m = Member(doc, "", name);
  return (m && m->is_boolean()) ? m->get<bool>() : def;
}

std::string ReadText(const Json& doc, const std::string& name, const std::string& def) {
  const Json* m = Member(doc, "", name);
  return (m && m->is_string()) ? m->get<std::string>() : def;
}

// The "dump" object: a member absent, of another type or out of range takes
// its default.
void ReadDumpSettings(const Json& doc, UserConfiguration& c) {
  const UserConfiguration defaults;
  const Json* daily = Member(doc, "dump", "daily");
  c.DailyDump = daily && daily->is_boolean() ? daily->get<bool>() : defaults.DailyDump;
  const Json* folder = Member(doc, "dump", "folder");
  c.DumpFolder = folder && folder->is_string() ? folder->get<std::string>() : "";
  auto whole = [&](const char* name, int64_t low, int64_t high, int64_t def) {
    const Json* m = Member(doc, "dump", name);
    if (!m || !m->is_number_integer() || (m->is_number_unsigned() && m->get<uint64_t>() > 1u << 31))
      return def;
    const int64_t v = m->get<int64_t>();
    return v < low || v > high ? def : v;
  };
  // At least one dump is always kept; a total below the newest dump's own
  // size keeps that one alone.
  c.DumpKeep = static_cast<int32_t>(whole("keep", 1, 100000, defaults.DumpKeep));
  c.DumpMaxTotalMB = whole("maxTotalMB", 1, int64_t{1} << 30, defaults.DumpMaxTotalMB);
}

// Written once the file has the object or a setting differs from its
// default: a file that never had it stays as it was.
void WriteDumpSettings(Json& doc, const UserConfiguration& c) {
  const UserConfiguration d;
  if (!doc.contains("dump") && c.DailyDump == d.DailyDump && c.DumpFolder.empty() &&
      c.DumpKeep == d.DumpKeep && c.DumpMaxTotalMB == d.DumpMaxTotalMB)
    return;
  Json& holder = doc["dump"];
  if (!holder.is_object()) holder = Json::object();
  holder["daily"] = c.DailyDump;
  holder["folder"] = c.DumpFolder;
  holder["keep"] = c.DumpKeep;
  holder["maxTotalMB"] = c.DumpMaxTotalMB;
}

// Sets object/port, turning a member of another type into an object; other
// members of the object stay where they are.
void SetPort(Json& doc, const std::string& object, int32_t port) {
  Json& holder = doc[object];
  if (!holder.is_object()) holder = Json::object();
  holder["port"] = port;
}

// The document still holds what LoadConfig set aside until the next save.
bool StoredAuthTooLong(const Runtime& rt) {
  if (!rt.records().userConfigStore) return false;
  for (const char* name : {"ApacheAuthAccount", "ApacheAuthPassword"}) {
    const Json* m = Member(rt.records().userConfigStore->doc, "", name);
    if (m && m->is_string() && !FitsAuthText(m->get_ref<const std::string&>())) return true;
  }
  return false;
}

void ReportSaveFailure(const Runtime& rt, const std::string& reason) {
  rt.ui.ShowMessage(Format(Lang(rt, "message/userConfigSaveFailed", "无法保存用户设置文件 %s：%s"),
                           {rt.records().os.UserConfigFile, reason}));
}

}  // namespace

bool ParseUserConfigText(const std::string& text, UserConfigStore& store) {
  // depth counts the containers around the one that starts.
  const Json::parser_callback_t limitDepth = [](int depth, Json::parse_event_t event, Json&) {
    const bool opens =
        event == Json::parse_event_t::object_start || event == Json::parse_event_t::array_start;
    if (opens && depth >= kMaxNesting) throw TooDeep{};
    return true;
  };
  try {
    Json doc = Json::parse(text, limitDepth);
    if (!doc.is_object()) return false;
    store.doc = std::move(doc);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

void ReadUserConfiguration(const UserConfigStore& store, UserConfiguration& c) {
  const Json& doc = store.doc;
  c.ApachePort = ReadPort(doc, "apache", 80);
  c.MysqlPort = ReadPort(doc, "mysql", 3306);
  c.Language = ReadText(doc, "language", "zh_cn");
  c.AutoChangePort = ReadBool(doc, "AutoChangePort", false);
  c.EnableApacheAuth = ReadBool(doc, "EnableApacheAuth", true);
  c.ApacheAuthAccount = ReadText(doc, "ApacheAuthAccount", "");
  c.ApacheAuthPassword = ReadText(doc, "ApacheAuthPassword", "");
  ReadDumpSettings(doc, c);
}

std::string UserConfigText(UserConfigStore& store, const UserConfiguration& c,
                           const LocalDateTime& now) {
  Json& doc = store.doc;
  doc["LastRunTime"] = DateTimeToDays(now);
  doc["language"] = c.Language;
  SetPort(doc, "apache", c.ApachePort);
  SetPort(doc, "mysql", c.MysqlPort);
  doc["AutoChangePort"] = c.AutoChangePort;
  doc["EnableApacheAuth"] = c.EnableApacheAuth;
  doc["ApacheAuthAccount"] = c.ApacheAuthAccount;
  doc["ApacheAuthPassword"] = c.ApacheAuthPassword;
  WriteDumpSettings(doc, c);
  // Texts that are not UTF-8 are written with replacement characters rather
  // than making the whole save fail.
  return doc.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

namespace {

void OpenConfigFiles(Runtime& rt) {
  rt.records().os.Exe = rt.platform.ProgramPath();
  rt.records().os.Location = ProgramLocationOf(rt.records().os.Exe);
  rt.records().os.RunnerLocation = RunnerLocationIn(rt.records().os.Location);
  rt.records().os.ConfigFile = rt.records().os.RunnerLocation + "config.ini";
  rt.records().os.UserConfigFile = rt.records().os.RunnerLocation + "config.user.json";

  rt.records().configIni = std::make_unique<TIniFile>(rt.records().os.ConfigFile);
  rt.records().userConfig = UserConfiguration{};
  rt.records().userConfig.ForceX86 =
      rt.records().configIni->ReadString("basic/force_x86", "") == "true";
}

void ReadUserConfigFile(Runtime& rt) {
  // A missing file is an empty object: the first save creates it.
  rt.records().userConfigStore = std::make_unique<UserConfigStore>();
  rt.records().userConfigAside.clear();
  if (FileExists(rt.records().os.UserConfigFile)) {
    std::string text;
    try {
      text = ReadFileBytes(rt.records().os.UserConfigFile);
    } catch (const std::exception&) {
      text.clear();  // unreadable counts as damaged
    }
    // Not overwritten and not lost: the first save moves it aside.
    if (!ParseUserConfigText(text, *rt.records().userConfigStore))
      rt.records().userConfigAside = AsideName(rt);
  }
  ReadUserConfiguration(*rt.records().userConfigStore, rt.records().userConfig);
  UserConfiguration& c = rt.records().userConfig;
  // Too long for the password file: missing, so the start-up puts in the
  // defaults (PrintUserConfigNotice says so).
  if (!FitsAuthText(c.ApacheAuthAccount)) c.ApacheAuthAccount.clear();
  if (!FitsAuthText(c.ApacheAuthPassword)) c.ApacheAuthPassword.clear();
}

}  // namespace

void LoadConfig(Runtime& rt) {
  OpenConfigFiles(rt);
  rt.records().os.Architecture = DetectArchitecture(rt);
  rt.DebugMode = ParseWholeNumber(rt.records().configIni->ReadString("debug/mode", "0"));
  ReadUserConfigFile(rt);

  TraceLog(rt, "OS environment info:", kNoValue);
  TraceLog(rt, "    os.Architecture  ", rt.records().os.Architecture);
  TraceLog(rt, "    os.Exe           ", rt.records().os.Exe);
  TraceLog(rt, "    os.Location      ", rt.records().os.Location);
  TraceLog(rt, "    os.RunnerLocation", rt.records().os.RunnerLocation);
}

void ReadConfigFiles(Runtime& rt) {
  OpenConfigFiles(rt);
  ReadUserConfigFile(rt);
}

void PrintUserConfigNotice(Runtime& rt) {
  if (!rt.records().userConfigAside.empty())
    PrintFormatMessage(rt,
                       Lang(rt, "message/userConfigBroken",
                            "用户设置文件无法读取，已改用默认设置。原文件保留为：%s"),
                       {rt.records().userConfigAside});
  if (StoredAuthTooLong(rt))
    PrintFormatMessage(rt,
                       Lang(rt, "message/authSettingsTooLong",
                            "用户设置中的访问验证用户名或密码超过 %d 个字节，已改用默认值。"),
                       {static_cast<int>(kMaxAuthTextBytes)});
}

bool SaveConfig(Runtime& rt, bool release) {
  TraceLog(rt, "SaveConfig: " + rt.records().os.UserConfigFile, kNoValue);
  if (!rt.records().userConfigStore)
    rt.records().userConfigStore = std::make_unique<UserConfigStore>();
  bool ok = true;
  try {
    const std::string text = UserConfigText(*rt.records().userConfigStore, rt.records().userConfig,
                                            rt.platform.LocalNow());

    if (!rt.records().userConfigAside.empty() && FileExists(rt.records().os.UserConfigFile)) {
      if (FileExists(rt.records().userConfigAside)) rt.records().userConfigAside = AsideName(rt);
      if (!RenameFile(rt.records().os.UserConfigFile, rt.records().userConfigAside))
        throw FileError("Can not keep the unreadable file as " + rt.records().userConfigAside);
      TraceLog(rt, "  kept unreadable settings as " + rt.records().userConfigAside, kNoValue);
    }
    rt.records().userConfigAside.clear();
    WriteFileAtomic(rt.records().os.UserConfigFile, text, /*ownerOnly=*/true);
  } catch (const std::exception& e) {
    ok = false;
    TraceLog(rt, "  SaveConfig failed", e.what());
    ReportSaveFailure(rt, e.what());
  }
  if (release) rt.records().userConfigStore.reset();
  return ok;
}

void ReleaseConfig(Runtime& rt) {
  SaveConfig(rt, true);
  rt.records().configIni.reset();
}

}  // namespace qx
