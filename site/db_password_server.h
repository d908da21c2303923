#pragma once
// Changing the root and quorix passwords inside the running database server.
#include <string>
#include <vector>

#include "base/runtime.h"

namespace qx {

struct ServerPasswordChange {
  bool verified = false;               // root logs in with the new password
  std::vector<std::string> changed;    // accounts whose change the server accepted
  std::vector<std::string> unchanged;  // accounts it refused, or that were not reached
  std::string error;                   // the first refusal, as the client printed it
  std::string checkError;              // why the login with the new password failed
};

// Picks the statements by mysql.Version; with no version text it tries the old
// statements and falls back to ALTER USER when the server refuses them. Every
// command is judged. Throws CommandStartError when the client cannot start.
ServerPasswordChange ChangeServerPassword(Runtime& rt, const std::string& oldPassword,
                                          const std::string& newPassword);

}  // namespace qx
