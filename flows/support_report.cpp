#include "flows/support_report.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <exception>
#include <functional>
#include <utility>

#include "base/command_runner.h"
#include "base/log_tail.h"
#include "base/secret_mask.h"
#include "base/server.h"
#include "base/text_cut.h"
#include "config/layout.h"
#include "config/version.h"
#include "platform/files.h"
#include "platform/host_name.h"
#include "services/log_files.h"
#include "services/server_commands.h"
#include "services/service_status.h"
#include "site/php_password_line.h"

namespace qx {

namespace {

// One line of the report never carries more than this of someone else's text.
constexpr size_t kQuoteLimit = 500;

class ReportText {
 public:
  void Heading(const std::string& title) { text_ += "\n== " + title + " ==\n"; }
  void Line(const std::string& line) { text_ += CutForMessage(line, kQuoteLimit) + "\n"; }
  void Field(const std::string& name, const std::string& value) { Line(name + ": " + value); }
  void Quote(const std::string& line) { Line("  " + line); }
  // Something the report could not find out, said where it belongs and
  // gathered again at its end.
  void Problem(const std::string& what) {
    Line("(could not read: " + what + ")");
    problems_.push_back(what);
  }
  // Runs a part; whatever stops it becomes a problem, and the report goes on.
  void Part(const std::string& what, const std::function<void()>& body) {
    try {
      body();
    } catch (const std::exception& e) {
      Problem(what + ": " + e.what());
    } catch (...) {
      Problem(what);
    }
  }
  std::string& text() { return text_; }
  const std::vector<std::string>& problems() const { return problems_; }

 private:
  std::string text_;
  std::vector<std::string> problems_;
};

std::string Yes(bool b) {
  return b ? "yes" : "no";
}

std::string Stamp(const LocalDateTime& t) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour,
                t.minute, t.second);
  return buf;
}

void Programs(Runtime& rt, ReportText& out) {
  out.Heading("Program");
  out.Field("control panel", VersionText());
  const Records& r = rt.records();
  out.Field("installation folder", r.os.Location.empty() ? "(unknown)" : r.os.Location);
  out.Field("architecture", r.os.Architecture.empty() ? "(unknown)" : r.os.Architecture);
  out.Field("language", r.userConfig.Language);
  for (const auto& [file, name] : {std::pair{r.os.ConfigFile, "config.ini"},
                                   std::pair{r.os.UserConfigFile, "config.user.json"}}) {
    if (file.empty() || !FileExists(file)) out.Problem(std::string(name) + " (missing)");
  }

  out.Heading("Versions");
  for (const char* which : {"php", "apache", "mysql"}) {
    out.Part(std::string(which) + " version", [&] {
      const Records& rec = rt.records();
      std::string known = which == std::string("php")      ? rec.php.Version
                          : which == std::string("apache") ? rec.apache.Version
                                                           : rec.mysql.Version;
      // The window asked at start-up; qxctl asks now.
      if (known.empty()) known = GetVersion(rt, which, /*print=*/false);
      if (known.empty()) {
        out.Problem(std::string(which) + " version (its program printed nothing)");
      } else {
        out.Field(which, known);
      }
    });
  }
}

void Layout(Runtime& rt, ReportText& out) {
  const Records& r = rt.records();
  out.Heading("Layout");
  if (IsAllInOne(rt)) {
    out.Field("layout", "all-in-one (" + r.product.Id + ")");
  } else {
    out.Field("layout", "single product");
  }
  auto product = [&](const ProductSystemConfig& p) {
    if (p.Id.empty()) return;
    const std::string version = p.VersionFile.empty() ? "" : ReadVersionFile(rt, p.VersionFile);
    out.Field("product " + p.Id, (p.Title.empty() ? "" : p.Title + ", ") + "version " +
                                     (version.empty() ? "(unknown)" : version));
    if (!p.ProductDir.empty() && !DirExists(p.ProductDir)) {
      out.Problem("product folder " + p.ProductDir + " (missing)");
    }
  };
  if (IsAllInOne(rt)) {
    for (const ProductSystemConfig* p : BundledProducts(rt)) product(*p);
  } else {
    product(r.product);
    if (!r.product.ProVersion.empty()) out.Field("professional edition", r.product.ProVersion);
  }
  out.Field("access authentication", r.userConfig.EnableApacheAuth ? "on" : "off");
  out.Field("access account", r.userConfig.ApacheAuthAccount);
  // Said without a value after the key: the masking below would take any value for a password.
  out.Field("access password set", Yes(!r.userConfig.ApacheAuthPassword.empty()));
}

void Services(Runtime& rt, ReportText& out) {
  out.Heading("Services and ports");
  out.Field("automatic port change", Yes(rt.records().userConfig.AutoChangePort));
  for (Server server : kServers) {
    const ConstServerRecord rec = RecordOf(std::as_const(rt.records()), server);
    const std::string name = rec.ServiceName;
    const int port = rec.Port;
    const std::string exe = rec.Exe;
    out.Line(name + ":");
    out.Quote("program: " + exe + (FileExists(exe) ? "" : " (missing)"));
    if (!FileExists(exe)) out.Problem(name + " program " + exe + " (missing)");
    out.Quote("configuration: " + rec.ConfigFile +
              (FileExists(rec.ConfigFile) ? "" : " (missing)"));
    out.Part(name + " status", [&] {
      const ServiceQuery q =
          QueryServiceOnce(rt.platform, rt.records().os.Location, name, rt.CommandTimeoutMs);
      if (q.startError != 0) {
        out.Problem(name + " status (sc could not start: " + std::to_string(q.startError) + ")");
        return;
      }
      out.Quote(
          "status: " + (q.status == kStatusNotInstalled ? std::string("not installed") : q.status) +
          (q.timedOut ? " (the query timed out)" : ""));
      if (q.status == kStatusNotInstalled) return;
      const CommandOutput qc = ExecuteCommand(rt, "sc qc " + name, {.wait = true});
      const ServiceRegistration registered = ReadRegistration(qc.lines, exe);
      if (registered.program.empty()) {
        out.Problem(name + " registered program (sc qc said no path)");
      } else {
        out.Quote("registered program: " + registered.program);
        out.Quote("belongs to this installation: " + Yes(registered.ours));
      }
    });
    out.Part("port " + std::to_string(port), [&] {
      const PortProbe probe = rt.platform.ProbeLoopbackPort(port);
      std::string held = probe == PortProbe::kBusy   ? "held"
                         : probe == PortProbe::kFree ? "free"
                                                     : "(could not probe)";
      if (probe == PortProbe::kBusy) {
        const std::string owner = rt.platform.DescribePortOwner(port);
        held += " by " + (owner.empty() ? std::string("(a process this user cannot see)") : owner);
      }
      out.Quote("port " + std::to_string(port) + ": " + held);
    });
  }
}

void ConfigTest(Runtime& rt, ReportText& out) {
  out.Heading("Web server configuration test");
  out.Part("configuration test", [&] {
    const std::string line = ConfigTestCommandLine(rt.records());
    out.Field("command", line);
    const CommandOutput test = ExecuteCommand(rt, line, {.wait = true});
    out.Field("exit code", std::to_string(test.exitCode) + (test.timedOut ? " (timed out)" : ""));
    size_t shown = 0;
    for (const auto& l : test.lines) {
      if (shown++ == kReportConfigTestLines) {
        out.Quote("(" + std::to_string(test.lines.size() - kReportConfigTestLines) +
                  " more lines)");
        break;
      }
      out.Quote(l);
    }
  });
}

const char* LogTitle(LogKind kind) {
  switch (kind) {
    case LogKind::kWebServer:
      return "web server error log";
    case LogKind::kDatabase:
      return "database error log";
    case LogKind::kPhp:
      return "PHP error log";
  }
  return "log";
}

void Logs(Runtime& rt, ReportText& out) {
  out.Heading("Recent errors in the logs (current run of each server)");
  std::array<LogFile, 3> logs;
  out.Part("log locations", [&] { logs = FindLogFiles(rt.records(), HostName()); });
  for (const LogFile& log : logs) {
    const std::string title = LogTitle(log.kind);
    if (log.path.empty()) {
      const std::string& config = log.kind == LogKind::kDatabase ? rt.records().mysql.ConfigFile
                                                                 : rt.records().apache.ConfigFile;
      out.Problem(title + (FileExists(config) ? " (" + config + " names no file)"
                                              : " (" + config + " cannot be read)"));
      continue;
    }
    out.Line(title + ": " + log.path);
    LogTail tail(log.path, log.kind);
    const LogUpdate read = tail.Poll();
    if (read.state == LogState::kMissing) {
      out.Problem(title + " " + log.path + " (missing)");
      continue;
    }
    if (read.state != LogState::kLines) {
      out.Problem(title + " " + log.path + " (unreadable)");
      continue;
    }
    std::vector<const LogLine*> errors;
    for (const LogLine& line : read.lines) {
      if (line.error) errors.push_back(&line);
    }
    out.Quote(std::to_string(read.lines.size()) + " lines, " + std::to_string(errors.size()) +
              " error lines");
    const size_t from = errors.size() > kReportErrorLines ? errors.size() - kReportErrorLines : 0;
    for (size_t i = from; i < errors.size(); ++i) out.Quote(errors[i]->text);
  }
}

void Panel(const SupportReportInput& input, ReportText& out) {
  out.Heading("Message panel (last " + std::to_string(kReportPanelLines) + " lines)");
  if (!input.panelLines) {
    out.Line("(" + input.panelNote + ")");
    return;
  }
  const auto& lines = *input.panelLines;
  const size_t from = lines.size() > kReportPanelLines ? lines.size() - kReportPanelLines : 0;
  for (size_t i = from; i < lines.size(); ++i) out.Quote(lines[i]);
}

void AddPasswordsOf(const std::string& file, std::vector<std::string>& secrets) {
  if (file.empty()) return;
  for (const auto& line : SplitLines(ReadOrEmpty(file))) {
    if (auto password = ParsePasswordLine(line)) secrets.push_back(*password);
  }
}

}  // namespace

std::vector<std::string> KnownSecrets(const Runtime& rt) {
  const Records& r = rt.records();
  std::vector<std::string> secrets;
  const std::string& access = r.userConfig.ApacheAuthPassword;
  if (!access.empty()) {
    secrets.push_back(access);
    secrets.push_back(r.userConfig.ApacheAuthAccount + ":" + access);
  }
  for (const ProductSystemConfig* p :
       {&r.product, &r.quorixProduct, &r.pomerelProduct, &r.tavolineProduct}) {
    AddPasswordsOf(p->MyConfigFile, secrets);
    AddPasswordsOf(p->ProMyConfigFile, secrets);
  }
  // "account:hash" lines of the web server's password file.
  for (const auto& line : SplitLines(ReadOrEmpty(r.apache.AuthFile))) {
    const size_t colon = line.find(':');
    if (colon != std::string::npos && colon + 1 < line.size())
      secrets.push_back(line.substr(colon + 1));
  }
  return secrets;
}

std::string BuildSupportReport(Runtime& rt, const SupportReportInput& input) {
  ReportText out;
  out.text() = "Quorix support report\n";
  out.Part("the time", [&] { out.Field("made", Stamp(rt.platform.LocalNow())); });
  for (const auto& problem : input.problems) out.Problem(problem);
  out.Part("program", [&] { Programs(rt, out); });
  out.Part("layout", [&] { Layout(rt, out); });
  out.Part("services", [&] { Services(rt, out); });
  out.Part("configuration test", [&] { ConfigTest(rt, out); });
  out.Part("logs", [&] { Logs(rt, out); });
  Panel(input, out);
  out.Heading("Not read");
  if (out.problems().empty()) out.Line("(everything was read)");
  for (const auto& problem : std::vector<std::string>(out.problems())) out.Line("- " + problem);

  std::vector<std::string> secrets;
  try {
    secrets = KnownSecrets(rt);
  } catch (...) {
    // The patterns below still take out what looks like a secret.
  }
  return MaskSecrets(out.text(), secrets);
}

}  // namespace qx
