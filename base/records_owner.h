#pragma once
// Which thread may touch the records. The creating thread owns them; a job on
// another thread takes them for its run (RecordsHold) and gives them back at
// its end; a holder that waits on the creating thread for an answer lends
// them back for that wait (LendRecordsWhileWaiting). Any other access is a
// data race, and a race on the records is undefined behaviour: it ends the
// program at once, with a message naming the threads, rather than corrupting
// what the user sees later.
#include <atomic>
#include <thread>

namespace qx {

class RecordsOwner {
 public:
  RecordsOwner();
  RecordsOwner(const RecordsOwner&) = delete;
  RecordsOwner& operator=(const RecordsOwner&) = delete;

  // Aborts unless the calling thread owns the records.
  void Check() const;
  bool OwnedHere() const;

 private:
  friend class RecordsHold;
  friend class LendRecordsWhileWaiting;
  [[noreturn]] void Refuse(const char* what) const;

  const std::thread::id home_;
  std::atomic<std::thread::id> owner_;
};

// For the life of the object the calling thread owns the records; the thread
// that created them must own them when it begins (no other job holds them).
class RecordsHold {
 public:
  explicit RecordsHold(RecordsOwner& owner);
  ~RecordsHold();
  RecordsHold(const RecordsHold&) = delete;
  RecordsHold& operator=(const RecordsHold&) = delete;

 private:
  RecordsOwner& owner_;
  RecordsOwner* outer_;  // what the thread held before
  bool took_ = false;    // false: the thread owned them already
};

// Around a blocking call that the creating thread answers: while the holder
// waits, the creating thread may read and write the records (the window
// refreshes what they show). Nothing when the calling thread holds none.
class LendRecordsWhileWaiting {
 public:
  LendRecordsWhileWaiting();
  ~LendRecordsWhileWaiting();
  LendRecordsWhileWaiting(const LendRecordsWhileWaiting&) = delete;
  LendRecordsWhileWaiting& operator=(const LendRecordsWhileWaiting&) = delete;

 private:
  RecordsOwner* lent_ = nullptr;
};

}  // namespace qx
