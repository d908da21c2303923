/*
 * Builds a Runtime around the caller's Platform and Ui; destruction is plain member-wise.
 */
#include "config/runtime.h"

#include "config/user_settings.h"
#include "i18n/inifile.h"
#include "i18n/language.h"

namespace qx {

Runtime::Runtime(Platform& p, Ui& u) : platform(p), ui(u) {}
Runtime::~Runtime() = default;

}  // namespace qx
