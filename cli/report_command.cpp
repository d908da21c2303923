#include "cli/report_command.h"

#include <cstdio>
#include <exception>
#include <functional>

#include "base/language.h"
#include "cli/terminal_ui.h"
#include "config/layout.h"
#include "config/user_settings.h"
#include "flows/support_report.h"
#include "platform/console.h"

namespace qx::cli {

namespace {

// One step of the look at the installation; what stops it goes into the report.
bool Step(SupportReportInput& input, const std::string& what, const std::function<void()>& body) {
  try {
    body();
    return true;
  } catch (const std::exception& e) {
    input.problems.push_back(what + ": " + e.what());
  } catch (...) {
    input.problems.push_back(what);
  }
  return false;
}

}  // namespace

int ReportCommand(Runtime& rt) {
  SupportReportInput input;
  // qxctl prints its panel lines as they come; it keeps none to quote.
  input.panelNote = "qxctl keeps no message panel; the window's report quotes the window's";
  // The steps of LookAroundInstallation one by one, so that a damaged
  // installation still yields every part that can be read.
  const bool settings = Step(input, "the settings", [&] { LoadConfig(rt); });
  Step(input, "the language",
       [&] { LoadLanguage(rt, rt.records().userConfig.Language, rt.records().os.RunnerLocation); });
  if (settings || rt.records().configIni) {
    Step(input, "the layout", [&] { ResolveLayout(rt); });
  }
  WriteShown(stdout, BuildSupportReport(rt, input));
  return 0;
}

}  // namespace qx::cli
