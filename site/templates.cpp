// The servers' live configuration files are never patched: each is produced
// whole from its template on every start, so a live file is always the product
// of its template and the current settings.
#include "site/templates.h"

#include <stdexcept>
#include <vector>

#include "base/port_range.h"
#include "base/trace.h"
#include "platform/files.h"
#include "site/config_writer.h"
#include "site/php_port_line.h"

namespace qx {

namespace {

std::string AuthConfigBlock(const Runtime& rt) {
  if (!rt.records().userConfig.EnableApacheAuth) return "Require all granted";
  return "AuthName \"" + rt.records().product.Id + " runner authentication required\"\r\n" +
         "AuthType Basic\r\n" + "AuthUserFile \"" + SlashPath(rt.records().apache.AuthFile) +
         "\"\r\n" + "Require valid-user";
}

// A port outside what TCP allows would give a server a configuration it
// refuses (or, worse, a different port after truncation): refuse to write it.
void RequireValidPort(const std::string& line, const std::string& placeholder, int32_t port) {
  if (IsValidPort(port) || line.find(placeholder) == std::string::npos) return;
  throw std::runtime_error("Invalid port " + std::to_string(port) + " for " + placeholder);
}

}  // namespace

std::string ReplaceAll(const std::string& text, const std::string& oldText,
                       const std::string& newText) {
  if (oldText.empty()) return text;
  std::string out;
  out.reserve(text.size());
  size_t from = 0;
  for (size_t p = text.find(oldText); p != std::string::npos; p = text.find(oldText, from)) {
    out.append(text, from, p - from);
    out += newText;
    from = p + oldText.size();
  }
  out.append(text, from, std::string::npos);
  return out;
}

std::string SlashPath(const std::string& path) {
  return ReplaceAll(path, "\\", "/");
}

bool FixConfigFile(const Runtime& rt, const std::string& templatePath,
                   const std::string& destPath) {
  const std::string src = SlashPath(templatePath);
  const std::string dest = SlashPath(destPath);
  TraceLog(rt, "\r\n> FixConfigFile", kNoValue);
  TraceLog(rt, "    src: " + src, kNoValue);
  TraceLog(rt, "    dest:" + dest, kNoValue);

  const std::string authBlock = AuthConfigBlock(rt);
  const std::string location = SlashPath(rt.records().os.Location);
  const std::string apachePort = std::to_string(rt.records().apache.Port);
  const std::string mysqlPort = std::to_string(rt.records().mysql.Port);

  std::vector<std::string> lines = ReadLines(src);
  for (auto& line : lines) {
    RequireValidPort(line, "%APACHE_PORT%", rt.records().apache.Port);
    RequireValidPort(line, "%MYSQL_PORT%", rt.records().mysql.Port);
    line = ReplaceAll(line, "%APP_LOCATION%", location);
    line = ReplaceAll(line, "%APACHE_PORT%", apachePort);
    line = ReplaceAll(line, "%MYSQL_PORT%", mysqlPort);
    line = ReplaceAll(line, "%PRODUCT_ID%", rt.records().product.Id);
    line = ReplaceAll(line, "%AUTH_CONFIG%", authBlock);
  }
  WriteConfigLines(dest, lines);
  TraceLog(rt, "    saved! |<", kNoValue);
  return true;
}

bool ApplyServerConfig(Runtime& rt) {
  FixConfigFile(rt, rt.records().mysql.ConfigTemplate, rt.records().mysql.ConfigFile);
  FixConfigFile(rt, rt.records().php.ConfigTemplate, rt.records().php.ConfigFile);
  FixConfigFile(rt, rt.records().apache.ConfigTemplate, rt.records().apache.ConfigFile);
  const std::string& db = rt.records().mysql.ServiceName;
  if (!IsAllInOne(rt)) {
    UpdateConfigPort(rt, db, rt.records().product.MyConfigFile);
    if (!rt.records().product.ProVersion.empty())
      UpdateConfigPort(rt, db, rt.records().product.ProMyConfigFile);
  } else {
    // The order in which the files are written; it differs from BundledProducts.
    UpdateConfigPort(rt, db, rt.records().tavolineProduct.MyConfigFile);
    UpdateConfigPort(rt, db, rt.records().quorixProduct.MyConfigFile);
    UpdateConfigPort(rt, db, rt.records().pomerelProduct.MyConfigFile);
  }
  return true;
}

}  // namespace qx
