#include "platform/process.h"

namespace qx {

ProcessResult RunProcessNative(const ProcessRequest& req) {
  throw ProcessStartError("Failed to execute " + req.commandLine, 2);  // filled in next
}

}  // namespace qx
