#pragma once
#include <string>

#include "base/runtime.h"

namespace qx {

// How a password change ended; every outcome but kChanged and kNotWeak has
// already been told to the user where the window tells it.
enum class PasswordOutcome {
  kChanged,
  kNotWeak,    // the weak-password check found nothing to offer
  kCancelled,  // the user declined or gave no password
  kUnchanged,  // the new password is the current one: nothing to do
  kFailed,     // refused, or the server or a configuration file failed (all or in part)
};

std::string GetMySqlPassword(const Runtime& rt);
// The weak-password offer: a strong suggestion the user may edit or decline.
PasswordOutcome OfferStrongMySqlPassword(Runtime& rt);
bool CheckWeakMySqlPassword(Runtime& rt);
// The database password command: asks for the new password, then changes it.
PasswordOutcome AskAndChangeMySqlPassword(Runtime& rt);
bool ConfirmMySqlPassword(Runtime& rt);
PasswordOutcome ChangeMySqlPasswordOutcome(Runtime& rt, const std::string& newPassword);
bool ChangeMySqlPassword(Runtime& rt, const std::string& newPassword);
bool UpdateMySqlPassword(const Setup& rt, const std::string& file, const std::string& password);

// Empty, or the weak default 947302 (a known-bad value to detect).
bool IsWeakMySqlPassword(const std::string& password);

}  // namespace qx
