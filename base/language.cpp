/*
 * Switches the catalogue held in rt to another language, replacing its whole table once the file
 * has yielded lines.
 */
#include "base/language.h"

#include "platform/files.h"

namespace qx {

void LoadLanguage(Setup& rt, const std::string& code, const std::string& baseFolder) {
  if (!baseFolder.empty()) rt.LanguageDir = baseFolder + "languages";
  if (code == rt.CurrentLanguage) return;
  // Set before the read, so asking again for a code whose file failed returns above without
  // another try.
  rt.CurrentLanguage = code;
  if (!rt.languageValues) rt.languageValues = std::make_unique<LanguageCatalogue>();
  std::vector<std::string> lines;
  try {
    lines = ReadLines(rt.LanguageDir + "/" + code + ".ini");
  } catch (const std::exception&) {
    return;  // the previous texts and the built-in defaults stay in use
  }
  if (lines.empty()) return;
  ParseIniLines(lines, IniParseOptions{false}, rt.languageValues->values);
}

}  // namespace qx
