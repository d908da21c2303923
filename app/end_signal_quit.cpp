/*
 * Brings end signals into Qt's event loop: the watched descriptor turns readable, and the notifier
 * runs asked.
 */
#include "app/end_signal_quit.h"

#include <QSocketNotifier>

#include "platform/end_signal.h"

namespace qx {

bool OnEndSignals(QObject* parent, std::function<void()> asked) {
  const int fd = WatchEndSignals();
  if (fd < 0) return false;
  auto* notifier = new QSocketNotifier(static_cast<qintptr>(fd), QSocketNotifier::Read, parent);
  QObject::connect(notifier, &QSocketNotifier::activated, parent, [fd, asked = std::move(asked)] {
    // Drained first: a descriptor left readable would fire the notifier again.
    DrainEndSignals(fd);
    if (asked) asked();
  });
  return true;
}

}  // namespace qx
