#include "app/runtime_copy.h"

#include "base/inifile.h"
#include "base/language.h"

namespace qx {

namespace {

// Every field of the setup and of the records, by name: one added to either
// stops the build here (the count of names no longer matches) until the copy
// below says what becomes of it.
[[maybe_unused]] void EveryFieldNamed(const Setup& setup, const Records& records) {
  [[maybe_unused]] const auto& [platform, ui, DebugMode, consoleOpen, CommandTimeoutMs,
                                cutRequested, cutEndsEveryCommand, languageValues, CurrentLanguage,
                                LanguageDir] = setup;
  [[maybe_unused]] const auto& [os, php, apache, mysql, product, quorixProduct, pomerelProduct,
                                tavolineProduct, userConfig, configIni, userConfigStore,
                                userConfigAside, panelLineOpen, panelNotesAfterLine] = records;
}

}  // namespace

std::unique_ptr<Runtime> CopyRuntime(Runtime& rt, Ui& ui) {
  auto copy = std::make_unique<Runtime>(rt.platform, ui);
  copy->DebugMode = rt.DebugMode;
  // The copy traces to the same console: a heading already written is not
  // written again.
  copy->consoleOpen = rt.consoleOpen.load();
  copy->CommandTimeoutMs = rt.CommandTimeoutMs;
  // Not the cut: a copy is cut on its own (its watch, its report), never by
  // what asked the original to end.
  if (rt.languageValues)
    copy->languageValues = std::make_unique<LanguageCatalogue>(*rt.languageValues);
  copy->CurrentLanguage = rt.CurrentLanguage;
  copy->LanguageDir = rt.LanguageDir;
  const Records& from = rt.records();
  Records& to = copy->records();
  to.os = from.os;
  to.php = from.php;
  to.apache = from.apache;
  to.mysql = from.mysql;
  to.product = from.product;
  to.quorixProduct = from.quorixProduct;
  to.pomerelProduct = from.pomerelProduct;
  to.tavolineProduct = from.tavolineProduct;
  to.userConfig = from.userConfig;
  if (from.configIni) to.configIni = std::make_unique<TIniFile>(*from.configIni);
  // Left out: the settings document and where an unreadable one moves are
  // for saving, which a job that watches or reports never does; the panel's
  // half-written line belongs to the window's panel, not the copy's ui.
  return copy;
}

}  // namespace qx
