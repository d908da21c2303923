#include "platform/foreground.h"

namespace qx {

void AllowForegroundFor(long) {}

}  // namespace qx
