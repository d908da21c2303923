/*
 * Settles which window serves an installation. A starting window tries the lock; if another window
 * has it, that one is asked over a channel to come forward, and the refusal box is the fallback.
 * The window that runs listens on the same channel through ListenForLaterStarts. Both ends derive
 * the name from the program's location in ChannelNameOf, so they meet without exchanging anything
 * first.
 */
#include "app/frontend_guard.h"

#include <QTimer>

#include "app/mainform.h"
#include "app/single_window.h"
#include "base/trace.h"
#include "dialogs/desktop.h"
#include "dialogs/qt_text.h"
#include "platform/local_channel.h"

namespace qx {

namespace {

constexpr int kTraceRetryMs = 100;

std::string ChannelNameOf(Runtime& rt, std::string* why) {
  return UserChannelName(FrontEndChannelName(RunnerLocationOf(rt.platform.ProgramPath())), why);
}

// The records are the worker's while a job runs; the trace waits for the
// start-up (which reads the trace level) and for the worker to be idle.
void TraceWhenIdle(Runtime& rt, TMainForm& form, const std::string& line) {
  if (form.Gate().MayTouchRecords()) {
    TraceLog(rt, "SingleWindowChannel", line);
    return;
  }
  // Ends the retries when start-up has asked for the program's end, as the gate may then never
  // open.
  if (form.TerminationRequested()) return;
  // With the form as context, a pending retry is dropped when the form is destroyed.
  QTimer::singleShot(kTraceRetryMs, &form, [&rt, &form, line] { TraceWhenIdle(rt, form, line); });
}

}  // namespace

FrontEndStart TakeFrontEndLock(Runtime& rt, Desktop& desktop, FrontEndLock& lock,
                               int raiseTimeoutMs) {
  const std::optional<std::string> refusal = TakeInstallationLock(rt, lock, FrontEndKind::Window);
  if (!refusal) return FrontEndStart::Go;
  // Only a window with a known process id is asked; any other holder goes straight to the box.
  if (lock.owner().kind == FrontEndKind::Window && lock.ownerPid() != 0 &&
      RequestRaise(WindowChannelName(rt), lock.ownerPid(), raiseTimeoutMs))
    return FrontEndStart::OtherWindowRaised;
  desktop.ShowMessage(nullptr, QStringLiteral("Quorix"), Q(*refusal));
  return FrontEndStart::Refused;
}

QString WindowChannelName(Runtime& rt) {
  return QString::fromStdString(ChannelNameOf(rt, nullptr));
}

bool ListenForLaterStarts(Runtime& rt, TMainForm& form, SingleWindowChannel& channel) {
  std::string why;
  const std::string name = ChannelNameOf(rt, &why);
  if (name.empty()) {
    TraceWhenIdle(rt, form, "no place of this user's own for the channel: " + why);
    return false;
  }
  if (channel.Listen(QString::fromStdString(name))) return true;
  TraceWhenIdle(rt, form, "cannot listen on " + name + ": " + Utf8(channel.errorString()));
  return false;
}

}  // namespace qx
