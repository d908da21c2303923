#include "config/user_settings.h"

#include <cstdint>
#include <limits>
#include <string>

#include "base/format.h"
#include "base/inifile.h"
#include "base/panel.h"
#include "base/trace.h"
#include "config/env_checks.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/tcp_port.h"

namespace qx {

namespace {

using Json = nlohmann::ordered_json;

// "debug/mode" is a whole number; anything else (blanks, fractions, words,
// values beyond 32 bits) counts as 0 so a typo never switches the trace on.
int32_t ParseWholeNumber(const std::string& text) {
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  if (i == text.size()) return 0;
  int64_t value = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return 0;
    value = value * 10 + (text[i] - '0');
    if (value > static_cast<int64_t>(std::numeric_limits<int32_t>::max()) + 1) return 0;
  }
  if (negative) value = -value;
  if (value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max())
    return 0;
  return static_cast<int32_t>(value);
}

std::string FolderOf(const std::string& path) {
  size_t p = path.find_last_of("/" + Sep());
  return p == std::string::npos ? std::string() : path.substr(0, p);
}

std::string TwoDigits(int v) {
  return (v < 10 ? "0" : "") + std::to_string(v);
}

// A fresh name beside the settings file for a copy we could not read.
std::string AsideName(Runtime& rt) {
  const LocalDateTime t = rt.platform.LocalNow();
  const std::string base = rt.os.UserConfigFile + ".broken-" + std::to_string(t.year) +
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

// Sets object/port, turning a member of another type into an object; other
// members of the object stay where they are.
void SetPort(Json& doc, const std::string& object, int32_t port) {
  Json& holder = doc[object];
  if (!holder.is_object()) holder = Json::object();
  holder["port"] = port;
}

// The document still holds what LoadConfig set aside until the next save.
bool StoredAuthTooLong(const Runtime& rt) {
  if (!rt.userConfigStore) return false;
  for (const char* name : {"ApacheAuthAccount", "ApacheAuthPassword"}) {
    const Json* m = Member(rt.userConfigStore->doc, "", name);
    if (m && m->is_string() && m->get_ref<const std::string&>().size() > kMaxAuthTextBytes)
      return true;
  }
  return false;
}

void ReportSaveFailure(Runtime& rt, const std::string& reason) {
  rt.ui.ShowMessage(Format(Lang(rt, "message/userConfigSaveFailed", "无法保存用户设置文件 %s：%s"),
                           {rt.os.UserConfigFile, reason}));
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
  // Texts that are not UTF-8 are written with replacement characters rather
  // than making the whole save fail.
  return doc.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

double DateTimeToDays(const LocalDateTime& t) {
  // Days from the civil date (proleptic Gregorian), counted from 1970-01-01.
  auto daysFromCivil = [](int64_t y, int64_t m, int64_t d) {
    y -= m <= 2 ? 1 : 0;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
  };
  const int64_t days = daysFromCivil(t.year, t.month, t.day) - daysFromCivil(1899, 12, 30);
  const double ms = ((t.hour * 60.0 + t.minute) * 60.0 + t.second) * 1000.0 + t.millisecond;
  return static_cast<double>(days) + ms / 86400000.0;
}

namespace {

void OpenConfigFiles(Runtime& rt) {
  rt.os.Exe = rt.platform.ProgramPath();
  rt.os.Location = FolderOf(rt.os.Exe) + Sep();
  rt.os.RunnerLocation = rt.os.Location + "runner" + "/";
  rt.os.ConfigFile = rt.os.RunnerLocation + "config.ini";
  rt.os.UserConfigFile = rt.os.RunnerLocation + "config.user.json";

  rt.configIni = std::make_unique<TIniFile>(rt.os.ConfigFile);
  rt.userConfig = UserConfiguration{};
  rt.userConfig.ForceX86 = rt.configIni->ReadString("basic/force_x86", "") == "true";
}

void ReadUserConfigFile(Runtime& rt) {
  // A missing file is an empty object: the first save creates it.
  rt.userConfigStore = std::make_unique<UserConfigStore>();
  rt.userConfigAside.clear();
  if (FileExists(rt.os.UserConfigFile)) {
    std::string text;
    try {
      text = ReadFileBytes(rt.os.UserConfigFile);
    } catch (const std::exception&) {
      text.clear();  // unreadable counts as damaged
    }
    // Not overwritten and not lost: the first save moves it aside.
    if (!ParseUserConfigText(text, *rt.userConfigStore)) rt.userConfigAside = AsideName(rt);
  }
  ReadUserConfiguration(*rt.userConfigStore, rt.userConfig);
  UserConfiguration& c = rt.userConfig;
  // Too long for the password file: missing, so the start-up puts in the
  // defaults (PrintUserConfigNotice says so).
  if (c.ApacheAuthAccount.size() > kMaxAuthTextBytes) c.ApacheAuthAccount.clear();
  if (c.ApacheAuthPassword.size() > kMaxAuthTextBytes) c.ApacheAuthPassword.clear();
}

}  // namespace

void LoadConfig(Runtime& rt) {
  rt.randomSeed = rt.platform.TickCountMs();
  OpenConfigFiles(rt);
  rt.os.Architecture = DetectArchitecture(rt);
  rt.DebugMode = ParseWholeNumber(rt.configIni->ReadString("debug/mode", "0"));
  ReadUserConfigFile(rt);

  TraceLog(rt, "OS environment info:", kNoValue);
  TraceLog(rt, "    os.Architecture  ", rt.os.Architecture);
  TraceLog(rt, "    os.Exe           ", rt.os.Exe);
  TraceLog(rt, "    os.Location      ", rt.os.Location);
  TraceLog(rt, "    os.RunnerLocation", rt.os.RunnerLocation);
}

void ReadConfigFiles(Runtime& rt) {
  OpenConfigFiles(rt);
  ReadUserConfigFile(rt);
}

void PrintUserConfigNotice(Runtime& rt) {
  if (!rt.userConfigAside.empty())
    PrintFormatMessage(rt,
                       Lang(rt, "message/userConfigBroken",
                            "用户设置文件无法读取，已改用默认设置。原文件保留为：%s"),
                       {rt.userConfigAside});
  if (StoredAuthTooLong(rt))
    PrintFormatMessage(rt,
                       Lang(rt, "message/authSettingsTooLong",
                            "用户设置中的访问验证用户名或密码超过 %d 个字节，已改用默认值。"),
                       {static_cast<int>(kMaxAuthTextBytes)});
}

bool SaveConfig(Runtime& rt, bool release) {
  TraceLog(rt, "SaveConfig: " + rt.os.UserConfigFile, kNoValue);
  if (!rt.userConfigStore) rt.userConfigStore = std::make_unique<UserConfigStore>();
  bool ok = true;
  try {
    const std::string text =
        UserConfigText(*rt.userConfigStore, rt.userConfig, rt.platform.LocalNow());

    if (!rt.userConfigAside.empty() && FileExists(rt.os.UserConfigFile)) {
      if (FileExists(rt.userConfigAside)) rt.userConfigAside = AsideName(rt);
      if (!RenameFile(rt.os.UserConfigFile, rt.userConfigAside))
        throw FileError("Can not keep the unreadable file as " + rt.userConfigAside);
      TraceLog(rt, "  kept unreadable settings as " + rt.userConfigAside, kNoValue);
    }
    rt.userConfigAside.clear();
    WriteFileAtomic(rt.os.UserConfigFile, text, /*ownerOnly=*/true);
  } catch (const std::exception& e) {
    ok = false;
    TraceLog(rt, "  SaveConfig failed", e.what());
    ReportSaveFailure(rt, e.what());
  }
  if (release) rt.userConfigStore.reset();
  return ok;
}

void ReleaseConfig(Runtime& rt) {
  SaveConfig(rt, true);
  rt.configIni.reset();
}

}  // namespace qx
