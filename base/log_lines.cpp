#include "base/log_lines.h"

#include <array>

namespace qx {

namespace {

char LowerAscii(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Case-insensitive search for a lower-case ASCII needle.
bool ContainsNoCase(std::string_view hay, std::string_view needle) {
  if (needle.size() > hay.size()) return false;
  for (size_t i = 0; i + needle.size() <= hay.size(); ++i) {
    size_t k = 0;
    while (k < needle.size() && LowerAscii(hay[i + k]) == needle[k]) ++k;
    if (k == needle.size()) return true;
  }
  return false;
}

// The length of the character that begins at i: a whole UTF-8 sequence, a
// double-byte pair of GBK or Big5 (lead 0x81..0xFE, then any byte but the
// end of the text), else one byte.
size_t CharLength(std::string_view s, size_t i) {
  const auto c = static_cast<unsigned char>(s[i]);
  if (c < 0x80) return 1;
  size_t extra = 0;
  if (c >= 0xC2 && c <= 0xDF) {
    extra = 1;
  } else if (c >= 0xE0 && c <= 0xEF) {
    extra = 2;
  } else if (c >= 0xF0 && c <= 0xF4) {
    extra = 3;
  }
  if (extra > 0 && i + extra < s.size()) {
    bool ok = true;
    for (size_t k = 1; k <= extra && ok; ++k) {
      ok = (static_cast<unsigned char>(s[i + k]) & 0xC0) == 0x80;
    }
    if (ok) return extra + 1;
  }
  if (c >= 0x81 && c <= 0xFE && i + 1 < s.size()) return 2;
  return 1;
}

bool IsControlByte(unsigned char c) {
  return (c < 0x20 && c != '\t') || c == 0x7F;
}

}  // namespace

bool IsErrorLogLine(std::string_view line) {
  // Apache writes its levels as "[error]" (2.2) or "[module:error]" (2.4).
  static constexpr std::array<std::string_view, 11> kMarks{
      "[error]", ":error]", "[crit]",      ":crit]",      "[alert]", ":alert]",
      "[emerg]", ":emerg]", "fatal error", "parse error", "[fatal]"};
  for (std::string_view mark : kMarks) {
    if (ContainsNoCase(line, mark)) return true;
  }
  return false;
}

bool IsStartLine(LogKind kind, std::string_view line) {
  switch (kind) {
    case LogKind::kWebServer:
      return ContainsNoCase(line, "resuming normal operations");
    case LogKind::kDatabase:
      return ContainsNoCase(line, "starting") && ContainsNoCase(line, " as process ");
    case LogKind::kPhp:
      return false;
  }
  return false;
}

std::string DisplayLogLine(std::string_view bytes, uint64_t fullLength, size_t limit) {
  if (fullLength < bytes.size()) fullLength = bytes.size();
  const bool cut = fullLength > limit;
  size_t keep = bytes.size();
  if (cut) {
    keep = 0;
    while (keep < bytes.size()) {
      const size_t n = CharLength(bytes, keep);
      if (keep + n > limit) break;
      keep += n;
    }
  }
  std::string out(bytes.substr(0, keep));
  for (char& c : out) {
    if (IsControlByte(static_cast<unsigned char>(c))) c = '.';
  }
  if (cut) out += "\xE2\x80\xA6(cut, " + std::to_string(fullLength) + " bytes)";
  return out;
}

}  // namespace qx
