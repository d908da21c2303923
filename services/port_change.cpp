// A service's port is settled just before its start: reported as it is, or,
// when the user allows it, moved to a free port with the configuration
// rewritten to match.
#include "services/port_change.h"

#include "base/panel.h"
#include "base/port_range.h"
#include "base/server.h"
#include "base/trace.h"
#include "platform/port_owner.h"
#include "services/http_sys_owner.h"
#include "site/port_settings.h"

namespace qx {

namespace {

const int32_t kWebDefault = 80;
const int32_t kDbDefault = 3306;
const int32_t kDbFirstCandidate = 3307;

// The web search skips the configured port. It stops at the end of the port
// range: then nothing is free and the configured port is kept, so the start
// fails on its own and says so, rather than a port TCP cannot carry being
// written into httpd.conf.
std::optional<int32_t> SearchWebPort(const Setup& rt, int32_t old) {
  for (int32_t candidate = old == kWebDefault ? kWebDefault + 1 : kWebDefault;
       candidate <= kMaxPort; ++candidate) {
    if (candidate == old) continue;
    if (CheckPort(rt, candidate)) return candidate;
  }
  return std::nullopt;
}

// The database search ends where it meets the configured port or at the top
// of the range; the end port is kept whether or not it is free.
int32_t SearchDbPort(const Setup& rt, int32_t old) {
  int32_t candidate = old == kDbDefault ? kDbFirstCandidate + 1 : kDbFirstCandidate;
  while (candidate != old && candidate < kMaxPort && !CheckPort(rt, candidate)) ++candidate;
  return candidate;
}

}  // namespace

bool CheckPort(const Setup& rt, int port) {
  const PortProbe probe = rt.platform.ProbeLoopbackPort(port);
  // Without a socket nothing was asked: the port counts as free.
  if (probe == PortProbe::kNoSocket) TraceLog(rt, "Client socket error!", kNoValue);
  const bool isFree = probe != PortProbe::kBusy;
  TraceLog(rt, "> CheckPort:" + std::to_string(port), BoolText(isFree, "true", "false"));
  return isFree;
}

void PrintPortOwner(Runtime& rt, int port) {
  PrintPortHolder(rt, port, rt.platform.DescribePortOwner(port), true);
}

void PrintPortHolder(Runtime& rt, int port, const std::string& owner, bool advise) {
  if (owner.empty()) {
    PrintFormatMessage(rt, Lang(rt, "message/portBusy", "端口%s已被其他程序占用。"), {port});
  } else {
    PrintFormatMessage(rt, Lang(rt, "message/portBusyBy", "端口%s已被占用：%s"), {port, owner});
    if (IsSystemOwner(owner)) ExplainSystemPortOwner(rt, port, advise);
  }
}

int ChangeServicePort(Runtime& rt, const std::string& serviceName, bool again) {
  const ServicePortChoice choice = ChooseServicePort(rt, serviceName, again);
  if (choice.busyConfiguredPort) PrintPortOwner(rt, *choice.busyConfiguredPort);
  return choice.port;
}

ServicePortChoice ChooseServicePort(Runtime& rt, const std::string& serviceName, bool again) {
  const Server server = ServerNamed(rt.records(), serviceName);
  const bool web = server == Server::kWeb;
  int32_t& port = RecordOf(rt.records(), server).Port;
  int32_t& saved = web ? rt.records().userConfig.ApachePort : rt.records().userConfig.MysqlPort;
  const int32_t old = port;

  bool search = rt.records().userConfig.AutoChangePort;
  bool oldBusy = false;
  if (search && !again) {
    // A port outside the TCP range cannot be probed (it would wrap onto
    // another one); with the change allowed it is simply replaced.
    const bool usable = IsValidPort(old) && CheckPort(rt, old);
    oldBusy = IsValidPort(old) && !usable;
    search = !usable;
  }

  if (!search) {
    if (IsValidPort(old)) {
      AppendMessage(rt, Lang(rt, "ui/port", "端口") + ":" + std::to_string(old) + "...");
    } else {
      AppendMessage(rt, Format(Lang(rt, "message/invalidPort", "端口%s无效。"), {old}));
    }
    return {old, std::nullopt};
  }

  if (web) {
    if (const std::optional<int32_t> candidate = SearchWebPort(rt, old)) {
      port = *candidate;
      saved = *candidate;
      AppendMessage(rt, Lang(rt, "message/portChanged", "更换端口..."));
    } else if (IsValidPort(old)) {
      AppendMessage(rt, Lang(rt, "message/noFreePort", "未找到空闲端口..."));
    } else {
      AppendMessage(rt, Format(Lang(rt, "message/invalidPort", "端口%s无效。"), {old}));
    }
  } else {
    const int32_t candidate = SearchDbPort(rt, old);
    port = candidate;
    saved = candidate;
    AppendMessage(rt, Lang(rt, "message/portChanged", "已更换端口..."));
  }
  if (port != old) {
    SetConfigPort(rt, serviceName);
    rt.ui.StatusChanged();
  }
  return {port, oldBusy ? std::optional<int>(old) : std::nullopt};
}

}  // namespace qx
