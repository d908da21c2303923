/*
 * Fits the general dump to the repair's RescueDumper shape, passing socket and folder in and the
 * outcome's fields back.
 */
#include "flows/db_rescue_dump.h"

#include "flows/db_dump.h"

namespace qx {

RescueDumpResult DumpForRescue(Runtime& rt, const std::string& socket, const std::string& folder,
                               const std::function<bool()>& keepGoing) {
  DumpRequest request;
  request.at.socket = socket;
  request.folder = folder;
  // The dump asks whether to stop, keepGoing whether to go on, hence the negation; an empty
  // keepGoing never stops it.
  const DumpOutcome outcome =
      DumpAllDatabases(rt, request, [&keepGoing] { return keepGoing && !keepGoing(); });
  RescueDumpResult result;
  result.ok = outcome.ok;
  result.databases = outcome.databases;
  result.message = outcome.message;
  return result;
}

}  // namespace qx
