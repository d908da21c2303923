#pragma once
// A signal that asks the program to end (a session manager, a shutdown, kill)
// ends the event loop as Exit would; what the program saves on its way out
// (QCoreApplication::aboutToQuit) is saved.
class QObject;

namespace qx {

// Once per process; parent owns the watch. False where no signal asks a
// program to end (Windows: its window system quits the application).
bool QuitOnEndSignals(QObject* parent);

}  // namespace qx
