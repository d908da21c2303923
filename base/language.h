#pragma once
// The language catalogue: texts of one language, looked up by "section/key".
#include <string>

#include "base/inifile.h"
#include "base/runtime.h"

namespace qx {

class LanguageCatalogue {
 public:
  IniTable values;
};

// Loads runner/languages/<code>.ini. A file that cannot be read or holds no
// line keeps the previous texts; the code counts as requested all the same.
void LoadLanguage(Setup& rt, const std::string& code, const std::string& baseFolder);

}  // namespace qx
