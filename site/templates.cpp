// Placeholder bodies; the real operations replace them.
#include "site/templates.h"

namespace qx {

bool FixConfigFile(Runtime& /*rt*/, const std::string& /*templatePath*/, const std::string& /*destPath*/) { return false; }
std::string ReplaceAll(const std::string& /*text*/, const std::string& /*oldText*/, const std::string& /*newText*/) { return {}; }
std::string SlashPath(const std::string& /*path*/) { return {}; }
bool ApplyServerConfig(Runtime& /*rt*/) { return false; }

}  // namespace qx
