// The GUI tests need one QApplication for the whole run.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>
#include <cstring>
#include <string>

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM",
          qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  // --wake-ms=N: a timer wakes the GUI thread every N ms. Under Wine a wait
  // for more events does not always return when the worker posts one: it
  // returns with the next message of any kind, which on an idle desktop may
  // be seconds away. A real program's loop never waits idle for a result as a
  // test does, so only the Wine run asks for this.
  for (int i = 1; i < argc; ++i) {
    constexpr const char* kWake = "--wake-ms=";
    if (std::strncmp(argv[i], kWake, std::strlen(kWake)) != 0) continue;
    auto* wake = new QTimer(&app);
    QObject::connect(wake, &QTimer::timeout, [] {});
    wake->start(std::stoi(argv[i] + std::strlen(kWake)));
  }
  return RUN_ALL_TESTS();
}
