#include "platform/output_cap.h"

#include <algorithm>
#include <cstdint>
#include <utility>

namespace qx {

namespace {

constexpr size_t kNoBound = SIZE_MAX;
constexpr char kEllipsis[] = "\xE2\x80\xA6";

bool IsBreak(char c) {
  return c == '\r' || c == '\n';
}

// A UTF-8 continuation byte: a cut before it would split a character.
bool IsContinuation(char c) {
  return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// Far enough past the bound that one trim pays for many reads.
bool FarOver(size_t n, size_t bound) {
  return n > bound && n - bound > bound;
}

// Lines as SplitLines ends them: CR LF, LF or CR; a CR LF pair is one break.
bool EndsLineAt(const std::string& s, size_t i) {
  return s[i] == '\r' || (s[i] == '\n' && !(i > 0 && s[i - 1] == '\r'));
}

size_t CountBreaks(const std::string& s) {
  size_t n = 0;
  for (size_t i = 0; i < s.size(); ++i) n += EndsLineAt(s, i);
  return n;
}

}  // namespace

CappedStream::CappedStream(OutputCap cap)
    : cap_(std::move(cap)),
      headBytes_(cap_.bytes ? cap_.bytes / 2 : kNoBound),
      tailBytes_(cap_.bytes ? cap_.bytes - cap_.bytes / 2 : kNoBound),
      headLines_(cap_.lines ? std::max<size_t>(cap_.lines / 2, 1) : kNoBound),
      tailLines_(cap_.lines ? std::max<size_t>(cap_.lines - cap_.lines / 2, 1) : kNoBound),
      keptPerText_(cap_.keepLinesWith.size(), 0) {
  for (const auto& text : cap_.keepLinesWith) longestText_ = std::max(longestText_, text.size());
}

void CappedStream::Add(const char* data, size_t size) {
  if (size == 0) return;
  if (!cap_.Bounded()) {
    kept_.append(data, size);
  } else if (headOpen_) {
    AddToHead(data, size);
  } else {
    AddToTail(data, size);
  }
}

void CappedStream::AddToHead(const char* data, size_t size) {
  kept_.append(data, size);
  for (; headScanned_ < kept_.size() && headLineEnds_.size() < headLines_; ++headScanned_) {
    const char c = kept_[headScanned_];
    if (c == '\r') {
      if (headScanned_ + 1 == kept_.size()) break;  // a CR LF pair, or a CR alone: not known yet
      if (kept_[headScanned_ + 1] == '\n') continue;
    }
    if (IsBreak(c)) headLineEnds_.push_back(headScanned_ + 1);
  }
  if (headLineEnds_.size() < headLines_ && kept_.size() <= headBytes_) return;
  // The most whole lines that both bounds allow.
  const auto fit = std::upper_bound(headLineEnds_.begin(), headLineEnds_.end(), headBytes_);
  const size_t lines = std::min(headLines_, static_cast<size_t>(fit - headLineEnds_.begin()));
  size_t cut = lines == 0 ? 0 : headLineEnds_[lines - 1];
  if (lines == 0) {
    // One line longer than the head: cut it between characters, and never
    // between a CR and its LF.
    cut = headBytes_;
    for (int i = 0; i < 3 && cut > 0 && IsContinuation(kept_[cut]); ++i) --cut;
    if (cut > 0 && kept_[cut - 1] == '\r' && kept_[cut] == '\n') --cut;
  }
  CloseHead(cut, lines);
}

void CappedStream::CloseHead(size_t cut, size_t lines) {
  headOpen_ = false;
  headLineEnds_ = {};
  // What the head leaves of the bounds is the tail's: a stream within them is
  // kept whole.
  if (cap_.bytes != 0) tailBytes_ = cap_.bytes - cut;
  if (cap_.lines != 0) tailLines_ = cap_.lines - lines;
  const std::string rest = kept_.substr(cut);
  kept_.resize(cut);
  AddToTail(rest.data(), rest.size());
}

void CappedStream::AddToTail(const char* data, size_t size) {
  const size_t old = tail_.size();
  tail_.append(data, size);
  for (size_t i = old; i < tail_.size(); ++i) tailBreaks_ += EndsLineAt(tail_, i);
  if (FarOver(tail_.size(), tailBytes_) || FarOver(tailBreaks_, tailLines_))
    TrimTail(tailBytes_, tailLines_);
}

void CappedStream::TrimTail(size_t bytes, size_t lines) {
  size_t cut = tail_.size() > bytes ? tail_.size() - bytes : 0;
  if (tailBreaks_ > lines) {
    size_t drop = tailBreaks_ - lines;
    size_t i = 0;
    for (; i < tail_.size() && drop > 0; ++i) drop -= EndsLineAt(tail_, i);
    if (i < tail_.size() && tail_[i] == '\n' && tail_[i - 1] == '\r') ++i;
    cut = std::max(cut, i);
  }
  if (cut == 0) return;
  LeaveOut(tail_.data(), cut);
  tail_.erase(0, cut);
  tailBreaks_ = CountBreaks(tail_);
}

void CappedStream::LeaveOut(const char* data, size_t size) {
  const char* end = data + size;
  for (const char* p = data; p < end;) {
    const char* brk = std::find_if(p, end, IsBreak);
    if (brk > p) LeaveOutSegment(p, static_cast<size_t>(brk - p));
    if (brk == end) break;
    // The break that ends a kept line is kept with it (and the LF of its CR LF).
    const bool pairOfKept = *brk == '\n' && lastLeftOut_ == '\r' && lastEndedKept_;
    lastEndedKept_ = false;
    if (!pairOfKept) {
      lastEndedKept_ = lineKept_;
      if (!lineKept_) ++gapBytes_;
      EndMiddleLine();
    }
    lastLeftOut_ = *brk;
    p = brk + 1;
  }
}

void CappedStream::LeaveOutSegment(const char* data, size_t size) {
  lastLeftOut_ = data[size - 1];
  lastEndedKept_ = false;
  gapBytes_ += size;
  if (cap_.keepLinesWith.empty()) return;
  const size_t old = line_.size();
  line_.append(data, size);
  lineBytes_ += size;
  for (size_t k = 0; !lineKept_ && k < cap_.keepLinesWith.size(); ++k) {
    const std::string& text = cap_.keepLinesWith[k];
    if (text.empty() || keptPerText_[k] >= kKeptLinesPerText) continue;
    const size_t at = line_.find(text, old >= text.size() - 1 ? old - (text.size() - 1) : 0);
    if (at == std::string::npos) continue;
    ++keptPerText_[k];
    lineKept_ = true;
    const size_t end = at + text.size();
    size_t start = end > kKeptLineBytes ? end - kKeptLineBytes : 0;
    while (start < at && IsContinuation(line_[start])) ++start;
    piece_ = line_.substr(start, end - start);
    pieceCut_ = lineCut_ || start > 0;
    pieceEnd_ = lineBytes_ - (line_.size() - end);
  }
  // Only the newest bytes of a line can still start a text looked for.
  const size_t window = std::max(kKeptLineBytes, longestText_);
  if (line_.size() > 2 * window) {
    line_.erase(0, line_.size() - window);
    lineCut_ = true;
  }
}

void CappedStream::EndMiddleLine() {
  if (lineKept_) {
    std::string text;
    if (!lineCut_ && line_.size() <= kKeptLineBytes) {
      text = line_;
    } else {
      text = (pieceCut_ ? kEllipsis : "") + piece_ + (lineBytes_ > pieceEnd_ ? kEllipsis : "");
    }
    gapBytes_ -= lineBytes_;
    if (gapBytes_ > 0) {
      gaps_.push_back({kept_.size(), gapBytes_});
      leftOut_ += gapBytes_;
      gapBytes_ = 0;
    }
    kept_ += text;
    kept_ += '\n';
  }
  line_.clear();
  lineBytes_ = 0;
  lineCut_ = false;
  lineKept_ = false;
  piece_.clear();
}

void CappedStream::End(std::string& into, std::vector<LeftOutGap>& gaps, uint64_t& leftOut) {
  if (cap_.Bounded() && !headOpen_) {
    TrimTail(tailBytes_, tailLines_);
    // What is left of a line the cut went through is left out with it: the
    // tail starts where a line starts (or, in a line longer than the tail,
    // where a character starts).
    if (lastLeftOut_ == '\r' && !tail_.empty() && tail_[0] == '\n') {
      LeaveOut(tail_.data(), 1);
      tail_.erase(0, 1);
    } else if (!IsBreak(lastLeftOut_)) {
      const size_t brk = tail_.find_first_of("\r\n");
      size_t cut = 0;
      if (brk == std::string::npos) {
        while (cut < 3 && cut < tail_.size() && IsContinuation(tail_[cut])) ++cut;
      } else {
        cut = brk + 1;
        if (tail_[brk] == '\r' && cut < tail_.size() && tail_[cut] == '\n') ++cut;
      }
      if (cut > 0) LeaveOut(tail_.data(), cut);
      tail_.erase(0, cut);
    }
    EndMiddleLine();
    if (gapBytes_ > 0) {
      gaps_.push_back({kept_.size(), gapBytes_});
      leftOut_ += gapBytes_;
      gapBytes_ = 0;
    }
    kept_ += tail_;
    tail_.clear();
  }
  into = std::move(kept_);
  gaps = std::move(gaps_);
  leftOut = leftOut_;
}

}  // namespace qx
