#pragma once
// A child's output held within a bound: its beginning (how the job started)
// and its end (how it ended) are what a reader needs; the middle of a job
// that wrote gigabytes is left out, and counted. The lines a caller looks for
// are found over the whole stream, the left-out middle included.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace qx {

struct OutputCap {
  size_t bytes = 0;  // the most kept of the stream's bytes; 0: no bound
  size_t lines = 0;  // the most kept of its lines; 0: no bound
  // A line of the left-out middle that holds one of these is kept all the
  // same, where it stood (a success line among megabytes of progress).
  std::vector<std::string> keepLinesWith{};

  bool Bounded() const { return bytes != 0 || lines != 0; }
};

// Bytes left out of a kept stream just before kept[at].
struct LeftOutGap {
  size_t at = 0;
  uint64_t bytes = 0;
};

// The most kept of a middle line that is kept: a line of megabytes with the
// text looked for at its end (progress dots, then the success words) keeps
// the bytes before that text, with "…" where it was cut.
inline constexpr size_t kKeptLineBytes = 4096;
// The most middle lines kept for each text looked for.
inline constexpr size_t kKeptLinesPerText = 4;

// One output stream as it is read. Up to half of the bound is kept from the
// start and what that leaves of it from the end; the cuts fall between lines
// (inside a line longer than the bound, between UTF-8 characters), so every
// kept line is whole. Memory stays near the bound whatever the child writes.
class CappedStream {
 public:
  explicit CappedStream(OutputCap cap);

  void Add(const char* data, size_t size);
  void Add(const std::string& bytes) { Add(bytes.data(), bytes.size()); }
  // The stream has ended: the kept bytes go to `into`, each run left out to
  // `gaps` (in order) and their sum to `leftOut`.
  void End(std::string& into, std::vector<LeftOutGap>& gaps, uint64_t& leftOut);

 private:
  void AddToHead(const char* data, size_t size);
  void CloseHead(size_t cut, size_t lines);
  void AddToTail(const char* data, size_t size);
  void TrimTail(size_t bytes, size_t lines);
  void LeaveOut(const char* data, size_t size);
  void LeaveOutSegment(const char* data, size_t size);
  void EndMiddleLine();

  OutputCap cap_;
  size_t headBytes_, tailBytes_, headLines_, tailLines_;
  size_t longestText_ = 0;
  // The head, then the kept middle lines.
  std::string kept_;
  std::vector<LeftOutGap> gaps_;
  uint64_t leftOut_ = 0;
  bool headOpen_ = true;
  size_t headScanned_ = 0;
  std::vector<size_t> headLineEnds_;
  // The newest bytes and how many line breaks they hold.
  std::string tail_;
  size_t tailBreaks_ = 0;
  // The middle, one line at a time: the line's newest bytes, whether it was
  // longer than those, and the piece kept when it holds a looked-for text.
  uint64_t gapBytes_ = 0;
  std::string line_;
  uint64_t lineBytes_ = 0;
  bool lineCut_ = false;
  bool lineKept_ = false;
  std::string piece_;
  bool pieceCut_ = false;
  uint64_t pieceEnd_ = 0;
  bool lastEndedKept_ = false;
  std::vector<size_t> keptPerText_;
  char lastLeftOut_ = '\n';
};

}  // namespace qx
