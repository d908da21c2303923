#pragma once
// Hand-overs from the worker thread to the GUI thread through Qt's event
// queue. Qt orders them with its own locks, which ThreadSanitizer cannot see
// (Qt is not built with it): it would take everything the worker wrote before
// posting and the GUI thread reads in the posted function for a race, and
// suppressing those would hide the real ones too. These calls tell it about
// the edge; in any other build they are plain invokeMethod calls.
#include <functional>

class QObject;

namespace qx {

// Runs f on context's thread later, without waiting; f is dropped unrun when
// context is destroyed first. Calls keep their order with every other queued
// call to the same thread.
void PostToGui(QObject* context, std::function<void()> f);

// Runs f on context's thread and waits for it to end; what f wrote is then
// visible to the caller. Never call it on context's thread: it would wait for
// itself.
void RunOnGuiAndWait(QObject* context, const std::function<void()>& f);

}  // namespace qx
