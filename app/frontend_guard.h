#pragma once
// The window's share of the one-front-end-per-installation rule.
#include <QString>
#include <string>

#include "base/runtime.h"
#include "flows/frontend_lock.h"

namespace qx {

class Desktop;
class SingleWindowChannel;
class TMainForm;

enum class FrontEndStart {
  Go,                 // this window holds the lock
  OtherWindowRaised,  // another window of this installation came forward: end quietly
  Refused,            // the user has been told who holds the installation: end
};

// How long a second start waits for the running window to answer before it
// falls back to the refusal box.
constexpr int kRaiseTimeoutMs = 2000;

// Takes the installation's lock for this window. When another window holds
// it, asks that window to come forward; when qxctl (or a holder of unknown
// kind) holds it, or the window does not answer, tells the user which process
// that is.
FrontEndStart TakeFrontEndLock(Runtime& rt, Desktop& desktop, FrontEndLock& lock,
                               int raiseTimeoutMs = kRaiseTimeoutMs);

// The name the window of this installation listens under: the user's own
// (empty when the user has no private place for it).
QString WindowChannelName(Runtime& rt);

// Has channel listen for later starts of this installation's window. A failure
// is traced (later starts then get the refusal box); since whether to trace is
// read during start-up, the line is written once the start-up is done.
bool ListenForLaterStarts(Runtime& rt, TMainForm& form, SingleWindowChannel& channel);

}  // namespace qx
