#pragma once
// A lock the operating system holds for us on an open file. It ends when we
// release it or when this process ends in any way, so a holder that died
// leaves nothing anyone must clean up or guess about. The file is never
// removed to take the lock: two takers that each removed the other's file
// would both believe they hold it.
//
// The handle is not inherited by the programs we start: a service started
// while we hold the lock may outlive us and must not keep it.
#include <cstdint>
#include <string>

namespace qx {

class FileLock {
 public:
  enum class Take {
    Taken,        // we hold it now
    HeldByOther,  // another holder has it (another process, or another FileLock of ours)
    Failed,       // the file cannot be opened or created (no folder, no rights),
                  // or is no plain file of its own (below)
  };

  FileLock() = default;
  ~FileLock() { Release(); }
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

  // Opens path (creating it when missing) and takes the lock without waiting.
  // A link (symbolic or hard; a reparse point on Windows) or anything but a
  // regular file is refused as Failed: the holder empties and rewrites the
  // file, and must never do that to a file someone linked there.
  Take TryTake(const std::string& path);
  // Replaces the file's text in place while we hold the lock. Others can read
  // the text meanwhile (the lock never covers it); a reader may see it
  // half-written and should look again.
  bool Rewrite(const std::string& text);
  // Ends the lock and closes the file; the file and its text stay.
  void Release();
  bool held() const { return handle_ != kNone; }

 private:
  static constexpr intptr_t kNone = -1;  // also INVALID_HANDLE_VALUE
  intptr_t handle_ = kNone;
};

}  // namespace qx
