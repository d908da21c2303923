/*
 * Builds the support report as one text, section by section, ending with a list of what could not
 * be read. BuildSupportReport collects the known secrets first and gives their masker to
 * ReportText, through which the sections write. Work run through ReportText::Part that throws
 * becomes a problem line, and the report goes on. If some secret could not be read, log and panel
 * lines are not quoted at all. Between sections a cut request ends the work early and returns the
 * text written so far.
 */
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
#include "base/shown_text.h"
#include "base/text_cut.h"
#include "config/layout.h"
#include "config/version.h"
#include "flows/db_report_section.h"
#include "platform/files.h"
#include "platform/host_name.h"
#include "services/log_files.h"
#include "services/server_commands.h"
#include "services/service_status.h"
#include "site/known_secrets.h"

namespace qx {

namespace {

// One line of the report never carries more than this of someone else's text.
constexpr size_t kQuoteLimit = 500;
// A VERSION file is one line.
constexpr size_t kVersionFileLimit = 64 * 1024;

// Collects the report's text and its problems. Field, Quote and Problem all go through Line, so
// masking and the length limit apply in one place. The masker is held by reference and must
// outlive this object.
class ReportText {
 public:
  explicit ReportText(const SecretMasker& masker) : masker_(masker) {}
  // Appended without masking or cutting, so a title must consist of the report's own words.
  void Heading(const std::string& title) { text_ += "\n== " + title + " ==\n"; }
  // Masked before it is cut: a cut can split a secret, and the piece left
  // before the cut no longer matches it whole.
  void Line(const std::string& line) {
    text_ += CutForMessage(masker_.Mask(line), kQuoteLimit) + "\n";
  }
  void Field(const std::string& name, const std::string& value) { Line(name + ": " + value); }
  void Quote(const std::string& line) { Line("  " + line); }
  // Something the report could not find out, said where it belongs and
  // gathered again at its end.
  void Problem(const std::string& what) {
    // The text is stored as it came, unmasked; it is masked when the closing list writes it
    // through Line.
    Line("(could not read: " + what + ")");
    problems_.push_back(what);
  }
  // Runs a part; whatever stops it becomes a problem, and the report goes on.
  void Part(const std::string& what, const std::function<void()>& body) {
    // Lines written before the exception stay in the report, so a part may end halfway, followed
    // by its problem line. Parts can be nested: the inner one catches first, and the outer one
    // carries on after it.
    try {
      body();
    } catch (const std::exception& e) {
      Problem(what + ": " + e.what());
    } catch (...) {
      Problem(what);
    }
  }
  // Gives write access past the masking; used for the title line and for moving the finished text
  // out.
  std::string& text() { return text_; }
  const std::vector<std::string>& problems() const { return problems_; }
  const SecretMasker& masker() const { return masker_; }

 private:
  const SecretMasker& masker_;
  std::string text_;
  std::vector<std::string> problems_;
};

std::string Yes(bool b) {
  return b ? "yes" : "no";
}

// Zero-padded, so the fields keep their width: 7 March 2024, 9:05:02 gives "2024-03-07 09:05:02".
// That is 19 characters, and snprintf cannot write past the buffer in any case.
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
  // Only the presence of the two files is checked; their contents are not put into the report.
  for (const auto& [file, name] : {std::pair{r.os.ConfigFile, "config.ini"},
                                   std::pair{r.os.UserConfigFile, "config.user.json"}}) {
    if (file.empty() || !FileExists(file)) out.Problem(std::string(name) + " (missing)");
  }

  out.Heading("Versions");
  for (const char* which : {"php", "apache", "mysql"}) {
    // One part for each program, so that a failing version query does not cost the other versions.
    out.Part(std::string(which) + " version", [&] {
      const Records& rec = rt.records();
      // The comparisons go through std::string because comparing two char pointers would compare
      // addresses, not text.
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
  // Describes one product record; one without an Id is skipped. A missing VERSION file only leaves
  // the version "(unknown)", while one that exists but cannot be read is also listed as a problem.
  auto product = [&](const ProductSystemConfig& p) {
    if (p.Id.empty()) return;
    std::string version;
    if (!p.VersionFile.empty()) {
      RegularFileRead read = ReadRegularFile(p.VersionFile, kVersionFileLimit);
      if (read.outcome == ReadOutcome::kRead) {
        const std::vector<std::string> lines = SplitLines(std::move(read.bytes));
        if (!lines.empty()) version = lines.front();
      } else if (read.outcome != ReadOutcome::kMissing) {
        out.Problem(p.VersionFile + " (" + DescribeReadOutcome(read.outcome, kVersionFileLimit) +
                    ")");
      }
    }
    out.Field("product " + p.Id, (p.Title.empty() ? "" : p.Title + ", ") + "version " +
                                     (version.empty() ? "(unknown)" : version));
    // A product without a configured folder is no problem; a configured folder that does not exist
    // is.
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

// Masking a weak secret wherever it appears would mask ordinary words and
// point at it; the report says so instead.
void WeakSecrets(const InstallationSecrets& known, ReportText& out) {
  // A secret without a description is passed over, as the note would have nothing to call it by.
  for (const KnownSecret& secret : known.secrets) {
    if (secret.what.empty() || !IsWeakSecret(secret.value)) continue;
    out.Line("note: " + secret.what +
             " is weak (too short or too common to mask wherever it appears): it is masked only "
             "where a password stands. Choose a longer one.");
  }
}

void Services(Runtime& rt, ReportText& out) {
  out.Heading("Services and ports");
  out.Field("automatic port change", Yes(rt.records().userConfig.AutoChangePort));
  for (Server server : kServers) {
    // Taken through a const view of the records: this section only reads them. The values used
    // below are copied into locals.
    const ConstServerRecord rec = RecordOf(std::as_const(rt.records()), server);
    const std::string name = rec.ServiceName;
    const int port = rec.Port;
    const std::string exe = rec.Exe;
    out.Line(name + ":");
    out.Quote("program: " + exe + (FileExists(exe) ? "" : " (missing)"));
    // Repeats the finding of the line above on purpose: only what goes through Problem appears in
    // the closing list.
    if (!FileExists(exe)) out.Problem(name + " program " + exe + " (missing)");
    out.Quote("configuration: " + rec.ConfigFile +
              (FileExists(rec.ConfigFile) ? "" : " (missing)"));
    out.Part(name + " status", [&] {
      // The cut flag is handed along with the timeout, so that a cut request can reach the query
      // while it runs.
      const ServiceQuery q = QueryServiceOnce(rt.platform, rt.records().os.Location, name,
                                              rt.CommandTimeoutMs, &rt.cutRequested);
      // With sc not started there is no status to show, and asking it for the registration below
      // would be no use either.
      if (q.startError != 0) {
        out.Problem(name + " status (sc could not start: " + std::to_string(q.startError) + ")");
        return;
      }
      out.Quote(
          "status: " + (q.status == kStatusNotInstalled ? std::string("not installed") : q.status) +
          (q.timedOut ? " (the query timed out)" : ""));
      // A service that is not installed has no registration to read. The return leaves only this
      // part; the port is still probed.
      if (q.status == kStatusNotInstalled) return;
      const CommandOutput qc = ExecuteCommand(rt, "sc qc " + name, {.wait = true});
      // The registered program is compared with this installation's own, which shows when a
      // service of the same name belongs to another copy.
      const ServiceRegistration registered = ReadRegistration(qc.lines, exe);
      if (registered.program.empty()) {
        out.Problem(name + " registered program (sc qc said no path)");
      } else {
        out.Quote("registered program: " + registered.program);
        out.Quote("belongs to this installation: " + Yes(registered.ours));
      }
    });
    // A part of its own, so the port is reported even when the status query failed.
    out.Part("port " + std::to_string(port), [&] {
      const PortProbe probe = rt.platform.ProbeLoopbackPort(port);
      std::string held = probe == PortProbe::kBusy   ? "held"
                         : probe == PortProbe::kFree ? "free"
                                                     : "(could not probe)";
      if (probe == PortProbe::kBusy) {
        // The owner is asked for only when the port is held. An empty answer becomes a note that
        // this user cannot see the process.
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
    // Written before the command runs, so the report shows what was tried even if running it
    // throws.
    out.Field("command", line);
    const CommandOutput test = ExecuteCommand(rt, line, {.wait = true});
    out.Field("exit code", std::to_string(test.exitCode) + (test.timedOut ? " (timed out)" : ""));
    size_t shown = 0;
    for (const auto& l : test.lines) {
      // The counter is compared before it is raised, so exactly kReportConfigTestLines lines are
      // quoted before the remainder is counted. If the limit were 20, an output of 50 lines would
      // show 20 and then "(30 more lines)".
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
  // Reached only by a value outside the enumeration; the switch has no default, so a compiler can
  // warn about a kind that is added but not handled.
  return "log";
}

// What stands at a path the log reader could not read.
std::string NotALog(const std::string& path) {
  // Only the outcome matters here, not the content, hence the limit of 0 bytes. Any outcome other
  // than "not regular" is reported as unreadable.
  const ReadOutcome outcome = ReadRegularFile(path, 0).outcome;
  return outcome == ReadOutcome::kNotRegular ? "not a regular file" : "unreadable";
}

void Logs(Runtime& rt, bool quote, ReportText& out) {
  out.Heading("Recent errors in the logs (current run of each server)");
  std::array<LogFile, 3> logs;
  out.Part("log locations", [&] { logs = FindLogFiles(rt.records(), HostName()); });
  for (const LogFile& log : logs) {
    const std::string title = LogTitle(log.kind);
    // No path means the configuration gave none. Whether that file exists decides the wording: it
    // names no log, or it cannot be read itself.
    if (log.path.empty()) {
      const std::string& config = log.kind == LogKind::kDatabase ? rt.records().mysql.ConfigFile
                                                                 : rt.records().apache.ConfigFile;
      out.Problem(title + (FileExists(config) ? " (" + config + " names no file)"
                                              : " (" + config + " cannot be read)"));
      continue;
    }
    out.Line(title + ": " + log.path);
    LogTail tail(log.path, log.kind);
    // Set before the poll, so the masker is in place when the lines are read.
    tail.MaskWith(&out.masker());
    const LogUpdate read = tail.Poll();
    if (read.state == LogState::kMissing) {
      out.Problem(title + " " + log.path + " (missing)");
      continue;
    }
    if (read.state != LogState::kLines) {
      // The reader never opens what is no regular file; say which it was.
      out.Problem(title + " " + log.path + " (" + NotALog(log.path) + ")");
      continue;
    }
    // Points into read.lines, which stays unchanged as long as the pointers are used.
    std::vector<const LogLine*> errors;
    for (const LogLine& line : read.lines) {
      if (line.error) errors.push_back(&line);
    }
    // The counts hold no text from the log, so they are given even when quoting is off.
    out.Quote(std::to_string(read.lines.size()) + " lines, " + std::to_string(errors.size()) +
              " error lines");
    if (!quote) {
      out.Quote("(not quoted: the known passwords could not be read)");
      continue;
    }
    // Keeps the last lines, the newest errors. The comparison also guards the unsigned
    // subtraction: with 3 errors and a limit of 10 it would wrap around instead of giving 0.
    const size_t from = errors.size() > kReportErrorLines ? errors.size() - kReportErrorLines : 0;
    for (size_t i = from; i < errors.size(); ++i) out.Quote(errors[i]->text);
  }
}

void Panel(const SupportReportInput& input, bool quote, ReportText& out) {
  out.Heading("Message panel (last " + std::to_string(kReportPanelLines) + " lines)");
  // No panel lines at all is different from an empty list: the caller's note then says why there
  // are none.
  if (!input.panelLines) {
    out.Line("(" + input.panelNote + ")");
    return;
  }
  if (!quote) {
    out.Line("(not quoted: the known passwords could not be read)");
    return;
  }
  const auto& lines = *input.panelLines;
  // The same tail rule as for the log errors: start at 0 unless there are more lines than the
  // limit.
  const size_t from = lines.size() > kReportPanelLines ? lines.size() - kReportPanelLines : 0;
  // The lines come as the core wrote them: masked before their controls and
  // stray bytes are escaped, which would hide a password from the masker.
  for (size_t i = from; i < lines.size(); ++i) {
    out.Quote(EscapeControls(out.masker().Mask(lines[i])));
  }
}

}  // namespace

// The masker and the quoting decision must exist before the first line is written. The order of
// the sections is also the order of the text, with the closing list last because any section can
// add to it.
std::string BuildSupportReport(Runtime& rt, const SupportReportInput& input) {
  // The secrets first: every line is masked as it is written.
  const InstallationSecrets known = KnownSecrets(rt);
  const SecretMasker masker(known.secrets);
  // A log or panel line could hold a secret that could not be read, and so
  // cannot be masked: none is quoted then.
  const bool quote = known.unread.empty();
  ReportText out(masker);
  out.text() = "Quorix support report\n";
  if (!quote) {
    out.Line(
        "NOTE: the known passwords could not all be read, so no log or panel line is "
        "quoted (a line could hold a password that cannot be masked; see \"Not read\").");
  }
  out.Part("the time", [&] { out.Field("made", Stamp(rt.platform.LocalNow())); });
  // Problems found by the caller and unread secret files are entered at the top, and so appear
  // again in the closing list.
  for (const auto& problem : input.problems) out.Problem(problem);
  for (const auto& file : known.unread) out.Problem(file);
  out.Part("program", [&] { Programs(rt, out); });
  out.Part("layout", [&] {
    Layout(rt, out);
    WeakSecrets(known, out);
  });
  // Cut short (the window's next operation or its end): what is left is not
  // looked at, and the caller drops the report.
  if (rt.cutRequested) return std::move(out.text());
  out.Part("services", [&] { Services(rt, out); });
  if (rt.cutRequested) return std::move(out.text());
  out.Part("configuration test", [&] { ConfigTest(rt, out); });
  if (rt.cutRequested) return std::move(out.text());
  out.Part("logs", [&] { Logs(rt, quote, out); });
  // Follows the logs without another cut check. The quoting decision is handed on, since these
  // lines are put together elsewhere.
  out.Part("database", [&] {
    out.Heading("Database");
    for (const auto& line : DatabaseReportLines(rt, quote)) out.Line(line);
  });
  Panel(input, quote, out);
  out.Heading("Not read");
  if (out.problems().empty()) out.Line("(everything was read)");
  // Goes through Line, so a secret inside an exception's message is masked here too.
  for (const auto& problem : std::vector<std::string>(out.problems())) out.Line("- " + problem);
  // text() returns a reference, so without the move the whole report would be copied.
  return std::move(out.text());
}

}  // namespace qx
