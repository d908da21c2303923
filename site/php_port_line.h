#pragma once
// The database port line of the products' PHP configuration files. Those
// files are not generated: the line is rewritten in place, the rest stays.
#include <cstdint>
#include <string>
#include <vector>

#include "base/runtime.h"

namespace qx {

// False, the file untouched, for a name that is neither server's: it has no port.
bool UpdateConfigPort(Runtime& rt, const std::string& serviceName, const std::string& file);

// A trimmed line starting with "//", "#", "/*" or "*": never taken for the live assignment.
bool IsCommentLine(const std::string& line);
// "$config->db->port        = '<port>';"
std::string PhpPortLine(const std::string& port);
// Puts the port into the first assignment line that is not a comment; false
// when there is none (the lines stay as they are).
bool ReplacePortLine(std::vector<std::string>& lines, int64_t port);

}  // namespace qx
