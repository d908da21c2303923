// A changed port reaches every file that names it: the servers' files are
// generated again from their templates, the products' PHP configuration files
// get their port line rewritten (php_port_line).
#include "site/port_settings.h"

#include <vector>

#include "base/server.h"
#include "base/trace.h"
#include "site/php_port_line.h"
#include "site/templates.h"

namespace qx {

namespace {

std::vector<const std::string*> ProductConfigFiles(const Runtime& rt) {
  if (!IsAllInOne(rt)) {
    std::vector<const std::string*> files{&rt.records().product.MyConfigFile};
    if (!rt.records().product.ProVersion.empty())
      files.push_back(&rt.records().product.ProMyConfigFile);
    return files;
  }
  // The order in which the files are written; it differs from BundledProducts.
  return {&rt.records().quorixProduct.MyConfigFile, &rt.records().pomerelProduct.MyConfigFile,
          &rt.records().tavolineProduct.MyConfigFile};
}

}  // namespace

void SetConfigPort(Runtime& rt, const std::string& serviceName) {
  const Server server = ServerNamed(rt.records(), serviceName);
  TraceLog(rt, "> SetConfigPort", "serviceName:" + serviceName);
  if (server == Server::kWeb) {
    FixConfigFile(rt, rt.records().apache.ConfigTemplate, rt.records().apache.ConfigFile);
    return;
  }
  FixConfigFile(rt, rt.records().php.ConfigTemplate, rt.records().php.ConfigFile);
  FixConfigFile(rt, rt.records().mysql.ConfigTemplate, rt.records().mysql.ConfigFile);
  for (const std::string* file : ProductConfigFiles(rt)) UpdateConfigPort(rt, serviceName, *file);
}

}  // namespace qx
