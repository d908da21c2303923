#pragma once

namespace qx {

// Whether this process may change services: on Windows, whether its token is
// elevated (an administrator's token under UAC is not until the user says so).
// Elsewhere there is no such gate, and the answer is always yes.
bool ProcessIsElevated();

}  // namespace qx
