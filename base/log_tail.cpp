#include "base/log_tail.h"

#include <algorithm>
#include <exception>
#include <optional>
#include <utility>

#include "platform/files.h"

namespace qx {

namespace {

// Enough of a log's beginning to tell it from another one: servers open
// their logs with a time stamp.
constexpr size_t kHeadBytes = 256;

// What a masked line keeps beyond the cut at the least: room for a value
// after a key ("password=…") that begins before the cut.
constexpr size_t kMaskedLineMargin = 1024;

// Thrown between blocks when the poll is to end early.
struct PollStopped {};

bool IsBreak(char c) {
  return c == '\n' || c == '\r';
}

// A line being gathered from its end towards its start: its first bytes
// (what is shown of it) and its full length.
struct BackwardLine {
  std::string left;
  uint64_t length = 0;

  void Prepend(const char* data, size_t n, size_t keep) {
    length += n;
    if (n >= keep) {
      left.assign(data, keep);
      return;
    }
    left.insert(0, data, n);
    if (left.size() > keep) left.resize(keep);
  }
  void Clear() {
    left.clear();
    length = 0;
  }
};

}  // namespace

LogTail::LogTail(std::string path, LogKind kind, LogTailLimits limits)
    : path_(std::move(path)), kind_(kind), limits_(limits) {
  limits_.blockBytes = std::max<size_t>(limits_.blockBytes, 1);
  limits_.maxLines = std::max<size_t>(limits_.maxLines, 1);
}

// A little over what is shown, to tell the cut; when lines are masked, as
// much again as the longest secret form, so that one that begins before the
// cut is there whole for the masker.
size_t LogTail::KeptBytes() const {
  return limits_.lineBytes + 4 +
         (masker_ ? std::max(masker_->LongestForm(), kMaskedLineMargin) : 0);
}

LogLine LogTail::MakeLine(const std::string& head, uint64_t length) const {
  LogLine line;
  if (masker_) {
    const std::string masked = masker_->Mask(head);
    line.text = DisplayLogLine(masked, length - head.size() + masked.size(), limits_.lineBytes);
  } else {
    line.text = DisplayLogLine(head, length, limits_.lineBytes);
  }
  line.error = IsErrorLogLine(line.text);
  return line;
}

void LogTail::CheckStop() const {
  if (stop_ != nullptr && stop_->load(std::memory_order_relaxed)) throw PollStopped{};
}

LogUpdate LogTail::Poll() {
  LogUpdate update;
  try {
    const std::optional<uint64_t> size = FileSize(path_);
    if (!size) {
      // Anything there that is no regular file (a folder, a FIFO, a device)
      // is never opened: a FIFO's open waits for a writer. A share on another
      // machine is not even looked for.
      update.state =
          !IsLocalFilePath(path_) || PathExists(path_) ? LogState::kUnreadable : LogState::kMissing;
      update.reset = update.state != state_;
      state_ = update.state;
      return update;
    }
    bool fresh = state_ != LogState::kLines || *size < offset_;
    if (!fresh && !head_.empty()) {
      const std::string head = ReadFileRange(path_, 0, head_.size());
      update.bytesRead += head.size();
      fresh = head != head_;
    }
    if (!fresh && *size - offset_ > limits_.scanBytes) fresh = true;
    update.state = LogState::kLines;
    if (fresh) {
      ReadTail(*size, update);
    } else if (*size > offset_) {
      ReadGain(*size, update);
    }
    state_ = LogState::kLines;
    RememberHead(*size, update);
  } catch (const PollStopped&) {
    update = LogUpdate{};
    update.state = state_;
    state_ = LogState::kNotRead;
  } catch (const std::exception&) {
    update = LogUpdate{};
    update.state = LogState::kUnreadable;
    update.reset = state_ != LogState::kUnreadable;
    state_ = LogState::kUnreadable;
  }
  return update;
}

void LogTail::RememberHead(uint64_t size, LogUpdate& update) {
  if (head_.size() >= kHeadBytes || head_.size() == size) return;
  head_ = ReadFileRange(path_, 0, static_cast<size_t>(std::min<uint64_t>(size, kHeadBytes)));
  update.bytesRead += head_.size();
}

// From the end backwards, block by block, until the start line, maxLines
// complete lines or scanBytes read. The bytes after the last break are the
// pending line; each complete line is gathered in a BackwardLine that keeps
// no more than is shown of it, so no line, however long, is held whole.
void LogTail::ReadTail(uint64_t size, LogUpdate& update) {
  update.reset = true;
  head_.clear();
  offset_ = size;
  pending_.clear();
  pendingLength_ = 0;
  lastWasCr_ = false;

  std::vector<LogLine> reversed;
  BackwardLine line;
  bool trailing = true;  // gathering the bytes after the last break
  bool startFound = false;
  char right = 0;  // the byte after the one looked at; 0 at the end of the file
  uint64_t pos = size;
  uint64_t scanned = 0;
  const size_t keep = KeptBytes();
  auto endLine = [&] {
    if (trailing) {
      pending_ = line.left;
      pendingLength_ = line.length;
      trailing = false;
    } else {
      reversed.push_back(MakeLine(line.left, line.length));
      startFound = IsStartLine(kind_, reversed.back().text);
    }
    line.Clear();
  };
  while (pos > 0 && !startFound && reversed.size() < limits_.maxLines &&
         scanned < limits_.scanBytes) {
    CheckStop();
    const size_t n = static_cast<size_t>(std::min<uint64_t>(limits_.blockBytes, pos));
    pos -= n;
    const std::string block = ReadFileRange(path_, pos, n);
    if (block.size() != n) throw FileError("log changed while read: " + path_);
    scanned += n;
    size_t end = n;  // bytes [i, end) of the block belong to the line being gathered
    for (size_t i = n; i-- > 0;) {
      const char c = block[i];
      if (size == pos + n && i == n - 1) lastWasCr_ = c == '\r';
      if (!IsBreak(c)) {
        right = c;
        continue;
      }
      line.Prepend(block.data() + i + 1, end - i - 1, keep);
      end = i;
      // CR LF is one break, seen here from its LF.
      if (!(c == '\r' && right == '\n')) endLine();
      right = c;
      if (startFound || reversed.size() >= limits_.maxLines) break;
    }
    if (!startFound && reversed.size() < limits_.maxLines) {
      line.Prepend(block.data(), end, keep);
    }
  }
  const bool enough = startFound || reversed.size() >= limits_.maxLines;
  if (!enough && pos == 0 && (line.length > 0 || !trailing)) {
    // The first line of the file, begun at its very first byte.
    if (trailing) {
      pending_ = line.left;
      pendingLength_ = line.length;
    } else {
      reversed.push_back(MakeLine(line.left, line.length));
    }
  } else if (!enough && pos > 0 && reversed.empty() && line.length > 0) {
    // Nothing but a line longer than a whole poll may read: its end is shown
    // for what it is rather than nothing at all, and what follows it starts
    // a line of its own.
    reversed.push_back(MakeLine("\xE2\x80\xA6" + line.left, line.length));
    if (trailing) {
      pending_.clear();
      pendingLength_ = 0;
    }
  }
  update.bytesRead += scanned;
  update.lines.assign(std::make_move_iterator(reversed.rbegin()),
                      std::make_move_iterator(reversed.rend()));
}

void LogTail::TakeByte(char c, std::deque<LogLine>& lines, LogUpdate& update) {
  if (c == '\n' && lastWasCr_) {
    lastWasCr_ = false;
    return;
  }
  lastWasCr_ = c == '\r';
  if (IsBreak(c)) {
    CompleteLine(lines, update);
    return;
  }
  ++pendingLength_;
  if (pending_.size() < KeptBytes()) pending_ += c;
}

// The lines kept are a ring of those shown: a gain of millions of lines costs
// the memory of the last maxLines only. A start line begins the server's new
// run: the view starts over there.
void LogTail::CompleteLine(std::deque<LogLine>& lines, LogUpdate& update) {
  LogLine line = MakeLine(pending_, pendingLength_);
  if (IsStartLine(kind_, line.text)) {
    lines.clear();
    update.reset = true;
  }
  lines.push_back(std::move(line));
  if (lines.size() > limits_.maxLines) lines.pop_front();
  pending_.clear();
  pendingLength_ = 0;
}

// What the log gained, forwards from where the last poll stopped.
void LogTail::ReadGain(uint64_t size, LogUpdate& update) {
  std::deque<LogLine> lines;
  while (offset_ < size) {
    CheckStop();
    const size_t n = static_cast<size_t>(std::min<uint64_t>(limits_.blockBytes, size - offset_));
    const std::string block = ReadFileRange(path_, offset_, n);
    if (block.empty()) break;
    update.bytesRead += block.size();
    offset_ += block.size();
    for (char c : block) TakeByte(c, lines, update);
  }
  update.lines.assign(std::make_move_iterator(lines.begin()), std::make_move_iterator(lines.end()));
}

}  // namespace qx
