#pragma once
#include <string>

namespace qx {

// This computer's host name as servers use it to name their files (the
// database server's default error log is "<host name>.err"); empty when the
// system will not tell.
std::string HostName();

}  // namespace qx
