#include "flows/db_rescue_dump.h"

namespace qx {

RescueDumpResult DumpForRescue(Runtime& rt, const std::string& socket, const std::string& folder,
                               const std::function<bool()>& keepGoing) {
  (void)rt;
  (void)socket;
  (void)folder;
  (void)keepGoing;
  RescueDumpResult result;
  result.message = "no dump tool in this build";
  return result;
}

}  // namespace qx
