#include "site/php_port_line.h"

#include <exception>

#include "base/port_range.h"
#include "base/server.h"
#include "base/trace.h"
#include "platform/files.h"
#include "site/config_writer.h"

namespace qx {

namespace {

const char kPortName[] = "$config->db->port";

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
