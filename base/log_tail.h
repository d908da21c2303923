#pragma once
// Reading a server's log for the log view: the lines of the server's current
// run (from its last start line, base/log_lines.h), at most the last
// maxLines, read from the end of the file backwards so that a log of any size
// opens at once and costs memory for the lines shown only; then what the log
// gains, poll by poll. A log that shrank or whose first bytes changed was
// truncated or replaced (rotated): it is read again from its end.
//
// Complete lines only: a last line whose break has not been written yet
// shows once it has.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "base/log_lines.h"
#include "base/secret_mask.h"

namespace qx {

struct LogTailLimits {
  size_t maxLines = 2000;
  // A longer line is cut for display: a 10 MB line in a text control costs
  // seconds of layout and says nothing more than its first bytes.
  size_t lineBytes = 4096;
  // The reading unit, backwards and forwards.
  size_t blockBytes = 64 * 1024;
  // The most one poll reads. Bounds the time of a poll whatever the file
  // holds (a binary file without line breaks, gigabytes written since the
  // last poll): a longer search ends where it stands, a longer gain is
  // skipped and the log read from its end.
  uint64_t scanBytes = 16 * 1024 * 1024;
};

struct LogLine {
  std::string text;  // bytes as in the file, made fit to show (DisplayLogLine)
  bool error = false;
};

enum class LogState { kNotRead, kLines, kMissing, kUnreadable };

struct LogUpdate {
  LogState state = LogState::kNotRead;
  // true: `lines` replace everything shown (the first read, a new start of
  // the server, a truncated or replaced log, a change of state); false: they
  // follow what is shown.
  bool reset = false;
  std::vector<LogLine> lines;
  uint64_t bytesRead = 0;  // what this poll read from the file

  bool Changed() const { return reset || !lines.empty(); }
};

class LogTail {
 public:
  LogTail(std::string path, LogKind kind, LogTailLimits limits = {});

  // Looks at the file once. Never throws: a file that cannot be read is a state.
  LogUpdate Poll();
  // A poll looks at `stop` between blocks and, once it is set, ends at once
  // with nothing changed, so that whoever waits for the poll to end (a
  // closing log view) waits for one block at most. The next poll reads the
  // log afresh.
  void StopWhen(const std::atomic<bool>* stop) { stop_ = stop; }
  // Lines that leave the program (the support report) are masked before they
  // are cut for display: a cut can split a secret, and the part before the
  // cut no longer matches it. The masker must outlive the tail.
  void MaskWith(const SecretMasker* masker) { masker_ = masker; }

  const std::string& Path() const { return path_; }
  LogKind Kind() const { return kind_; }

 private:
  void ReadTail(uint64_t size, LogUpdate& update);
  void ReadGain(uint64_t size, LogUpdate& update);
  void TakeByte(char c, std::deque<LogLine>& lines, LogUpdate& update);
  void CompleteLine(std::deque<LogLine>& lines, LogUpdate& update);
  void CheckStop() const;
  void RememberHead(uint64_t size, LogUpdate& update);
  LogLine MakeLine(const std::string& head, uint64_t length) const;
  size_t KeptBytes() const;

  std::string path_;
  LogKind kind_;
  LogTailLimits limits_;
  const std::atomic<bool>* stop_ = nullptr;
  const SecretMasker* masker_ = nullptr;

  LogState state_ = LogState::kNotRead;
  uint64_t offset_ = 0;  // bytes taken from the file
  std::string head_;     // the file's first bytes when last read
  // The line after the last break taken: its first bytes and its length.
  std::string pending_;
  uint64_t pendingLength_ = 0;
  bool lastWasCr_ = false;  // a LF right after it ends no line of its own
};

}  // namespace qx
