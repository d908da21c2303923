#pragma once
// Process identity for the front-end lock: who we are, and whether the
// process a lock's text names still exists (to tell a holder's name from a
// stale one; who holds the lock is the operating system's to say).
namespace qx {

long CurrentProcessId();
// True while a process with this id exists (also one of another user's).
bool ProcessAlive(long pid);

}  // namespace qx
