#pragma once
// A signal that asks the program to end (a session manager, a shutdown, kill)
// is handed to the window, which ends the program its own way: no box is
// answered for the user, and what the GUI thread holds is saved.
#include <functional>

class QObject;

namespace qx {

// Once per process; parent owns the watch. asked runs on parent's thread for
// each signal that arrives. False where no signal asks a program to end
// (Windows: its window system quits the application).
bool OnEndSignals(QObject* parent, std::function<void()> asked);

}  // namespace qx
