#include "app/runtime_copy.h"

#include "base/inifile.h"
#include "base/language.h"

namespace qx {

std::unique_ptr<Runtime> CopyRuntime(Runtime& rt, Ui& ui) {
  auto copy = std::make_unique<Runtime>(rt.platform, ui);
  copy->DebugMode = rt.DebugMode;
  copy->CommandTimeoutMs = rt.CommandTimeoutMs;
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
  return copy;
}

}  // namespace qx
