/*
 * Loads the texts of one language from an .ini file into the shared Runtime and looks them up by
 * key, falling back on the caller's default when a key is absent or its text is empty.
 */
#include "i18n/language.h"

#include "platform/files.h"

namespace qx {

void LoadLanguage(Runtime& rt, const std::string& code, const std::string& baseFolder) {
  if (!baseFolder.empty()) rt.LanguageDir = baseFolder + "languages";
  if (code == rt.CurrentLanguage) return;
  // Set before the read, so a code whose file cannot be read is not tried again until another code
  // has been asked for.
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

std::string Lang(const Runtime& rt, const std::string& key, const std::string& def) {
  if (!rt.languageValues) return def;
  auto it = rt.languageValues->values.find(key);
  if (it == rt.languageValues->values.end() || it->second.empty()) return def;
  return it->second;
}

}  // namespace qx
