/*
 * Builds and destroys the context and answers small lookups on it. The language lookups need no
 * record and check no owner; the product ones go through records(), so they abort on a thread that
 * doesn't own them.
 */
#include "base/runtime.h"

#include "base/inifile.h"
#include "base/language.h"
#include "base/user_config_store.h"

namespace qx {

// Defined here because unique_ptr needs the complete types to delete what it holds.
Records::Records() = default;
Records::~Records() = default;

Setup::Setup(Platform& p, Ui& u) : platform(p), ui(u) {}
Setup::~Setup() = default;

Runtime::Runtime(Platform& p, Ui& u) : Setup(p, u) {}
Runtime::~Runtime() = default;

std::string Lang(const Setup& rt, const std::string& key, const std::string& def) {
  return LangIn(rt.languageValues.get(), key, def);
}

std::string LangIn(const LanguageCatalogue* catalogue, const std::string& key,
                   const std::string& def) {
  if (!catalogue) return def;
  auto it = catalogue->values.find(key);
  // An empty text counts as missing.
  if (it == catalogue->values.end() || it->second.empty()) return def;
  return it->second;
}

bool IsAllInOne(const Runtime& rt) {
  return rt.records().product.Id == "all";
}

std::array<const ProductSystemConfig*, 3> BundledProducts(const Runtime& rt) {
  return {&rt.records().quorixProduct, &rt.records().tavolineProduct, &rt.records().pomerelProduct};
}

}  // namespace qx
