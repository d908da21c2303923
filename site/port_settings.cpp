// The servers take their ports from their templates; the products' PHP
// configuration files are not generated and get their port line rewritten in
// place.
#include "site/port_settings.h"

#include <exception>
#include <vector>

#include "base/port_range.h"
#include "base/server.h"
#include "base/trace.h"
#include "platform/files.h"
#include "site/config_writer.h"
#include "site/templates.h"

namespace qx {

namespace {

const char kPortName[] = "$config->db->port";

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

bool IsCommentLine(const std::string& line) {
  size_t i = line.find_first_not_of(" \t");
  if (i == std::string::npos) return false;
  const char c = line[i];
  const char next = i + 1 < line.size() ? line[i + 1] : '\0';
  return c == '#' || c == '*' || (c == '/' && (next == '/' || next == '*'));
}

std::string PhpPortLine(const std::string& port) {
  return std::string(kPortName) + "        = '" + port + "';";
}

bool ReplacePortLine(std::vector<std::string>& lines, int64_t port) {
  for (auto& line : lines) {
    // A commented-out assignment above the live one must not take the change.
    if (line.find(kPortName) == std::string::npos || IsCommentLine(line)) continue;
    line = PhpPortLine(std::to_string(port));
    return true;
  }
  return false;
}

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

bool UpdateConfigPort(Runtime& rt, const std::string& serviceName, const std::string& file) {
  TraceLog(rt, "> UpdateConfigPort", "serviceName: " + serviceName + ", configFile: " + file);
  const std::optional<Server> server = FindServer(rt.records(), serviceName);
  const int64_t port = server ? RecordOf(rt.records(), *server).Port : 0;
  // Neither an unknown service (no port at all) nor an out-of-range port may
  // replace the product's working port line.
  if (!IsValidPort(port)) {
    TraceLog(rt, "   Invalid port: " + std::to_string(port), kNoValue);
    return false;
  }

  bool result = false;
  try {
    std::vector<std::string> lines = ReadLines(file);
    if (lines.empty()) return false;
    result = ReplacePortLine(lines, port);
    WriteConfigLines(file, lines);
  } catch (const std::exception&) {
    TraceLog(rt, "   Can not open file.", kNoValue);
    result = false;  // a line replaced only in memory is no change
  }
  return result;
}

}  // namespace qx
