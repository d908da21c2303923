#include "app/end_signal_quit.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include "platform/end_signal.h"

namespace qx {

bool QuitOnEndSignals(QObject* parent) {
  const int fd = WatchEndSignals();
  if (fd < 0) return false;
  auto* notifier = new QSocketNotifier(static_cast<qintptr>(fd), QSocketNotifier::Read, parent);
  QObject::connect(notifier, &QSocketNotifier::activated, parent, [fd] {
    DrainEndSignals(fd);
    QCoreApplication::quit();
  });
  return true;
}

}  // namespace qx
