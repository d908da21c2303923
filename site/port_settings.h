#pragma once
#include <string>

#include "base/runtime.h"

namespace qx {

void SetConfigPort(Runtime& rt, const std::string& serviceName);
bool UpdateConfigPort(Runtime& rt, const std::string& serviceName, const std::string& file);

// A trimmed line starting with "//", "#", "/*" or "*": never taken for the live assignment.
bool IsCommentLine(const std::string& line);
// "$config->db->port        = '<port>';"
std::string PhpPortLine(const std::string& port);

}  // namespace qx
