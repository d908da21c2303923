#pragma once
// The support report: what someone helping a user needs to know about an
// installation, as one text the user can paste anywhere. It says what it
// could not find out rather than stopping there, and no secret leaves in it
// (base/secret_mask.h, site/known_secrets.h): every line is masked before it
// is cut, and when the known secrets cannot be read no log or panel line is
// quoted at all.
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "base/runtime.h"

namespace qx {

// The panel lines a report quotes: enough to show the last operation or two.
inline constexpr size_t kReportPanelLines = 200;
// The error lines quoted from each log's current run: the newest ones.
inline constexpr size_t kReportErrorLines = 20;
// The lines quoted from the web server's configuration test.
inline constexpr size_t kReportConfigTestLines = 30;

struct SupportReportInput {
  // The message panel's lines as the core wrote them (controls and bytes of
  // any code page unchanged); nothing when the front end has no panel.
  std::optional<std::vector<std::string>> panelLines;
  // Said in place of the panel lines when there are none.
  std::string panelNote = "the message panel is kept by the window only";
  // What the caller could not read before the report began (a settings file).
  std::vector<std::string> problems;
};

// Builds the report from the records as they stand (the caller has laid them
// out) and a look at the world: each service's status and registered program,
// the ports, the configuration test, the logs. Runs commands; changes no
// record, writes no file, prints no panel line. Never throws.
std::string BuildSupportReport(Runtime& rt, const SupportReportInput& input);

}  // namespace qx
