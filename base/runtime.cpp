#include "base/runtime.h"

#include "base/inifile.h"
#include "base/language.h"
#include "base/user_config_store.h"

namespace qx {

Runtime::Runtime(Platform& p, Ui& u) : platform(p), ui(u) {}
Runtime::~Runtime() = default;

std::string Lang(const Runtime& rt, const std::string& key, const std::string& def) {
  return LangIn(rt.languageValues.get(), key, def);
}

std::string LangIn(const LanguageCatalogue* catalogue, const std::string& key,
                   const std::string& def) {
  if (!catalogue) return def;
  auto it = catalogue->values.find(key);
  if (it == catalogue->values.end() || it->second.empty()) return def;
  return it->second;
}

bool IsAllInOne(const Runtime& rt) {
  return rt.product.Id == "all";
}

std::array<const ProductSystemConfig*, 3> BundledProducts(const Runtime& rt) {
  return {&rt.quorixProduct, &rt.tavolineProduct, &rt.pomerelProduct};
}

}  // namespace qx
