#include "flows/db_dump.h"

namespace qx {

DumpOutcome DumpAllDatabases(Runtime&, const DumpRequest&, const std::function<bool()>&) {
  DumpOutcome out;
  out.message = "database dumps are not available in this build";
  return out;
}

std::string DumpRoot(const Runtime& rt) { return rt.records().os.Location + "mysql" + "/dumps/"; }

std::string NewDumpFolder(Runtime&, const std::string& root) { return root; }

std::vector<DumpInfo> ListDumps(const std::string&) { return {}; }

std::optional<DumpInfo> NewestDump(Runtime&) { return std::nullopt; }

std::optional<std::string> VerifyDump(const std::string&, DumpInfo*) {
  return std::string("database dumps are not available in this build");
}

}  // namespace qx
