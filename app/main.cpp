// The control panel's window.
#include <QApplication>

#include "app/window_program.h"
#include "platform/real_platform.h"

// app is built first and destroyed last, so it outlives the platform.
int main(int argc, char** argv) {
  QApplication app(argc, argv);
  qx::RealPlatform platform;
  return qx::RunWindowProgram(platform);
}
