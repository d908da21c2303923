/*
 * Ownership is one atomic thread id that moves between the creating thread and a job's thread.
 * RecordsHold takes it from home_ and stores home_ back at its end; LendRecordsWhileWaiting does
 * the reverse inside a hold, which it finds through the thread-local tHeld. A thread that finds
 * another owner than it expects ends in Refuse, which aborts.
 */
#include "base/records_owner.h"

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

namespace qx {

namespace {

// The records the calling thread holds (RecordsHold): what a blocking Ui call
// lends while it waits.
thread_local RecordsOwner* tHeld = nullptr;

std::string Name(std::thread::id id) {
  std::ostringstream out;
  out << id;
  return out.str();
}

}  // namespace

RecordsOwner::RecordsOwner() : home_(std::this_thread::get_id()), owner_(home_) {}

bool RecordsOwner::OwnedHere() const {
  return owner_.load(std::memory_order_acquire) == std::this_thread::get_id();
}

void RecordsOwner::Check() const {
  if (!OwnedHere()) Refuse("the records were reached from a thread that does not own them");
}

void RecordsOwner::Refuse(const char* what) const {
  const std::string text = std::string("Quorix: ") + what + " (thread " +
                           Name(std::this_thread::get_id()) + ", owner " +
                           Name(owner_.load(std::memory_order_acquire)) + ")\n";
  std::fputs(text.c_str(), stderr);
  std::fflush(stderr);
  std::abort();
}

RecordsHold::RecordsHold(RecordsOwner& owner) : owner_(owner), outer_(tHeld) {
  if (!owner.OwnedHere()) {
    std::thread::id expected = owner.home_;
    // Only home_ is accepted as the previous owner: of two jobs that begin together one wins and
    // the other aborts, neither waits.
    if (!owner.owner_.compare_exchange_strong(expected, std::this_thread::get_id()))
      owner.Refuse("a job took the records while another thread held them");
    took_ = true;
  }
  tHeld = &owner;
}

RecordsHold::~RecordsHold() {
  tHeld = outer_;
  if (!took_) return;
  if (!owner_.OwnedHere()) owner_.Refuse("a job ended without the records it held");
  owner_.owner_.store(owner_.home_, std::memory_order_release);
}

LendRecordsWhileWaiting::LendRecordsWhileWaiting() {
  // A lend within a lend stays empty, since the thread no longer owns the records; the outer one
  // alone takes them back.
  if (!tHeld || !tHeld->OwnedHere() || std::this_thread::get_id() == tHeld->home_) return;
  lent_ = tHeld;
  lent_->owner_.store(lent_->home_, std::memory_order_release);
}

LendRecordsWhileWaiting::~LendRecordsWhileWaiting() {
  if (!lent_) return;
  std::thread::id expected = lent_->home_;
  if (!lent_->owner_.compare_exchange_strong(expected, std::this_thread::get_id()))
    lent_->Refuse("the records lent for a wait were not given back");
}

}  // namespace qx
