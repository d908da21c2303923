/*
 * Names the programs behind a port that Windows' HTTP service holds, by reading the text netsh
 * prints. ExplainSystemPortOwner runs the command and passes its lines to ParseRequestQueues;
 * RegistrationsOnPort then keeps the queues with a URL on the port and names their service where
 * it can, and DescribeRegistrations turns the result into one line for the panel. The steps
 * between command and panel work only on the values handed to them and share no state.
 */
#include "services/http_sys_owner.h"
#include "base/ascii_text.h"

#include <algorithm>
#include <array>
#include <exception>
#include <string_view>

#include "base/command_runner.h"
#include "base/panel.h"

namespace qx {

namespace {

const char kNetshCommand[] = "netsh http show servicestate view=requestq";

// Services known by the URLs they register: the path's first segment, case
// ignored. A named instance of Reporting Services adds "_INSTANCE" to its
// paths and "$INSTANCE" to its service name.
struct KnownHttpService {
  std::string_view pathSegment;  // lower case
  std::string_view service;
  std::string_view title;
  bool instances;
};
// The order does not matter, even though "reportserver" begins with "reports": KnownByUrl refuses
// the shorter entry because of the "erver" left over.
constexpr std::array<KnownHttpService, 5> kKnownServices{{
    {"reportserver", "ReportServer", "SQL Server Reporting Services", true},
    {"reports", "ReportServer", "SQL Server Reporting Services", true},
    {"msdeployagentservice", "MsDepSvc", "Web Deployment Agent Service", false},
    {"116b50eb-ece2-41ac-8429-9f9e963361b7", "PeerDistSvc", "BranchCache", false},
    {"wsman", "WinRM", "Windows Remote Management", false},
}};
// A queue another process created and controls is an IIS application pool:
// the activation service made it for the worker processes it starts.
constexpr KnownHttpService kIis{"", "W3SVC", "World Wide Web Publishing Service", false};

bool AllDigits(std::string_view s) {
  // Ten digits are enough for the largest 32-bit number, 4294967295, and keep the 64-bit sum in
  // ToPid far from overflowing.
  return !s.empty() && s.size() <= 10 &&
         s.find_first_not_of("0123456789") == std::string_view::npos;
}

// Expects text that passed AllDigits, as it checks no character itself. A number over 32 bits
// becomes 0, which as a controller means none and as a port is out of range.
uint32_t ToPid(std::string_view digits) {
  uint64_t v = 0;
  for (char c : digits) v = v * 10 + static_cast<uint64_t>(c - '0');
  return v > UINT32_MAX ? 0 : static_cast<uint32_t>(v);
}

// The value of a "label: value" line, after an ASCII or a full-width colon;
// npos-free: empty when there is no colon.
bool SplitLabel(std::string_view line, std::string_view& label, std::string_view& value) {
  static constexpr std::string_view kWideColon = "\xEF\xBC\x9A";  // "："
  size_t colon = line.find(':');
  size_t width = 1;
  const size_t wide = line.find(kWideColon);
  // The first colon of either kind ends the label, so a later one, as in a URL, stays in the
  // value.
  if (wide != std::string_view::npos && (colon == std::string_view::npos || wide < colon)) {
    colon = wide;
    width = kWideColon.size();
  }
  if (colon == std::string_view::npos) return false;
  label = TrimBlanks(line.substr(0, colon), " \t\r");
  value = TrimBlanks(line.substr(colon + width), " \t\r");
  return true;
}

bool IsUrl(std::string_view text) {
  const std::string lower = AsciiLower(text.substr(0, 8));
  return lower.rfind("http://", 0) == 0 || lower.rfind("https://", 0) == 0;
}

// The first segment of a URL's path, as written ("ReportServer_SQLEXPRESS").
std::string FirstPathSegment(const std::string& url) {
  const size_t scheme = url.find("://");
  if (scheme == std::string::npos) return {};
  const size_t slash = url.find('/', scheme + 3);
  if (slash == std::string::npos) return {};
  const size_t end = url.find('/', slash + 1);
  return url.substr(slash + 1, end == std::string::npos ? std::string::npos : end - slash - 1);
}

// The service a URL names, when it is a known one.
bool KnownByUrl(const std::string& url, HttpRegistration& found) {
  const std::string segment = FirstPathSegment(url);
  const std::string lower = AsciiLower(segment);
  for (const auto& known : kKnownServices) {
    if (lower.rfind(known.pathSegment, 0) != 0) continue;
    // The rest is cut from the segment as written, not from the lowered one, so the instance keeps
    // its case: "ReportServer_SQLEXPRESS" leaves "_SQLEXPRESS" and the service becomes
    // "ReportServer$SQLEXPRESS".
    const std::string rest = segment.substr(known.pathSegment.size());
    if (!rest.empty() && !(known.instances && rest.front() == '_' && rest.size() > 1)) continue;
    found.service = std::string(known.service);
    if (!rest.empty()) found.service += "$" + rest.substr(1);
    found.title = std::string(known.title);
    return true;
  }
  return false;
}

std::string Join(const std::vector<std::string>& parts) {
  std::string out;
  for (const auto& p : parts) out += (out.empty() ? "" : ", ") + p;
  return out;
}

}  // namespace

std::vector<RequestQueue> ParseRequestQueues(const std::vector<std::string>& lines) {
  std::vector<RequestQueue> queues;
  bool inQueue = false;
  for (const auto& raw : lines) {
    const std::string_view line = TrimBlanks(raw, " \t\r");
    if (line.empty()) continue;
    // Indentation must come from the raw line, since the trimmed one has lost it. That the trimmed
    // line is not empty means raw has a first character to look at.
    const bool indented = raw.front() == ' ' || raw.front() == '\t';
    std::string_view label, value;
    const bool labelled = SplitLabel(line, label, value);
    if (!indented) {
      // The heading ("...(Request Queue View):") has nothing after its colon.
      inQueue = labelled && !value.empty() && !IsUrl(line);
      if (inQueue) {
        queues.push_back({});
        // Windows names an unnamed queue in words of the user's language.
        if (AsciiLower(value) != "request queue is unnamed.")
          queues.back().name = std::string(value);
      }
      continue;
    }
    // An unindented line that begins no queue also ends the one before it, so the indented lines
    // under it are dropped instead of going to the wrong queue.
    if (!inQueue) continue;
    RequestQueue& queue = queues.back();
    if (IsUrl(line)) {
      queue.urls.emplace_back(line);
    } else if (AllDigits(line)) {
      queue.pids.push_back(ToPid(line));
    } else if (labelled && AsciiLower(label) == "controller process id" && AllDigits(value)) {
      // Under any other label controllerPid stays 0, and RegistrationsOnPort has only the URLs and
      // the attached processes to go by.
      queue.controllerPid = ToPid(value);
    }
  }
  return queues;
}

int RegisteredUrlPort(const std::string& url) {
  if (!IsUrl(url)) return -1;
  const size_t scheme = url.find("://");
  const bool https = AsciiLower(url.substr(0, scheme)) == "https";
  const size_t hostStart = scheme + 3;
  const size_t hostEnd = std::min(url.find('/', hostStart), url.size());
  const std::string host = url.substr(hostStart, hostEnd - hostStart);
  const size_t bracket = host.rfind(']');
  const size_t colon = host.rfind(':');
  if (colon == std::string::npos || (bracket != std::string::npos && colon < bracket))
    return https ? 443 : 80;
  const std::string digits = host.substr(colon + 1);
  if (!AllDigits(digits)) return -1;
  const uint32_t port = ToPid(digits);
  return port >= 1 && port <= 65535 ? static_cast<int>(port) : -1;
}

std::vector<HttpRegistration> RegistrationsOnPort(const std::vector<RequestQueue>& queues,
                                                  int port) {
  std::vector<HttpRegistration> found;
  for (const auto& queue : queues) {
    const auto onPort = [port](const std::string& url) { return RegisteredUrlPort(url) == port; };
    auto url = std::find_if(queue.urls.begin(), queue.urls.end(), onPort);
    if (url == queue.urls.end()) continue;
    HttpRegistration reg;
    // Goes on to the queue's other URLs on this port until one names a known service, since the
    // first may have a path the table does not hold.
    for (; url != queue.urls.end() && reg.service.empty();
         url = std::find_if(url + 1, queue.urls.end(), onPort))
      KnownByUrl(*url, reg);
    // Comes after the URLs, so a service they name wins over the one inferred from the controller.
    if (reg.service.empty() && queue.controllerPid != 0) {
      reg.service = std::string(kIis.service);
      reg.title = std::string(kIis.title);
    }
    reg.pids = queue.pids;
    if (reg.pids.empty() && queue.controllerPid != 0) reg.pids.push_back(queue.controllerPid);
    // A service with several queues (IIS's pools) is named once, with all its processes.
    auto same = std::find_if(found.begin(), found.end(), [&](const HttpRegistration& r) {
      // Registrations without a service are never merged, so two unknown programs stay two
      // entries.
      return !reg.service.empty() && r.service == reg.service;
    });
    if (same == found.end()) {
      found.push_back(reg);
    } else {
      for (uint32_t pid : reg.pids)
        if (std::find(same->pids.begin(), same->pids.end(), pid) == same->pids.end())
          same->pids.push_back(pid);
    }
  }
  return found;
}

std::string DescribeRegistrations(const std::vector<HttpRegistration>& registrations) {
  std::vector<std::string> parts;
  for (const auto& reg : registrations) {
    std::vector<std::string> pids;
    for (uint32_t pid : reg.pids) pids.push_back("pid " + std::to_string(pid));
    if (reg.service.empty()) {
      // The "?" keeps a registration with neither service nor process visible in the list.
      parts.push_back(pids.empty() ? "?" : Join(pids));
    } else {
      std::vector<std::string> inner{reg.title};
      inner.insert(inner.end(), pids.begin(), pids.end());
      parts.push_back(reg.service + " (" + Join(inner) + ")");
    }
  }
  return Join(parts);
}

void ExplainSystemPortOwner(Runtime& rt, int port, bool advise) {
  std::vector<HttpRegistration> regs;
  try {
    const CommandOutput out = ExecuteCommand(rt, kNetshCommand, {.wait = true});
    // The output of a command that ran out of time may stop midway, so it is not read and regs
    // stays empty.
    if (!out.timedOut) regs = RegistrationsOnPort(ParseRequestQueues(out.lines), port);
  } catch (const std::exception&) {
    // No netsh to ask: the port is still named busy, and the line below says
    // how to look by hand.
  }
  // A failed command, a timeout and a port that no queue names all end here with the same message.
  if (regs.empty()) {
    PrintFormatMessage(rt,
                       Lang(rt, "message/portHttpSysUnknown",
                            "端口%s由 System（Windows 内核）占用，通常是 Windows 的 HTTP "
                            "服务，但查不到它的注册者。请以管理员身份运行 netsh http show "
                            "servicestate 查看。"),
                       {port});
    return;
  }
  PrintFormatMessage(rt,
                     Lang(rt, "message/portHttpSys",
                          "端口%s由 Windows 的 HTTP 服务（System）代为监听，注册在其上的是：%s"),
                     {port, DescribeRegistrations(regs)});
  if (!advise) return;
  std::vector<std::string> services, processes;
  for (const auto& reg : regs) {
    if (!reg.service.empty()) {
      services.push_back(reg.service);
    } else {
      for (uint32_t pid : reg.pids) processes.push_back(std::to_string(pid));
    }
  }
  // Processes are suggested only when no service was found at all; in a mixed list only the
  // services are. When neither is known, nothing is advised.
  if (!services.empty()) {
    PrintFormatMessage(
        rt,
        Lang(rt, "message/portHttpSysStop",
             "建议：停止服务 %s（在“服务”中停止它，并把启动类型改为手动），然后再启动。"),
        {Join(services)});
  } else if (!processes.empty()) {
    PrintFormatMessage(
        rt, Lang(rt, "message/portHttpSysEnd", "建议：结束进程 %s 所属的程序，然后再启动。"),
        {Join(processes)});
  }
}

}  // namespace qx
