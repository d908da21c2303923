#include "base/shown_text.h"

#include <cstdint>

namespace qx {

namespace {

// The code point of the valid UTF-8 character at i and its length, or length
// 0 when the bytes there are no valid character.
struct Decoded {
  char32_t cp = 0;
  size_t length = 0;
};

Decoded DecodeAt(std::string_view s, size_t i) {
  const auto c = static_cast<unsigned char>(s[i]);
  if (c < 0x80) return {c, 1};
  size_t extra = 0;
  uint32_t cp = 0;
  if (c >= 0xC2 && c <= 0xDF) {
    extra = 1;
    cp = c & 0x1F;
  } else if (c >= 0xE0 && c <= 0xEF) {
    extra = 2;
    cp = c & 0x0F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    extra = 3;
    cp = c & 0x07;
  } else {
    return {};
  }
  if (extra > s.size() - i - 1) return {};
  for (size_t k = 1; k <= extra; ++k) {
    const auto cc = static_cast<unsigned char>(s[i + k]);
    if ((cc & 0xC0) != 0x80) return {};
    cp = (cp << 6) | (cc & 0x3F);
  }
  if ((extra == 2 && cp < 0x800) || (extra == 3 && cp < 0x10000) || cp > 0x10FFFF ||
      (cp >= 0xD800 && cp <= 0xDFFF)) {
    return {};
  }
  return {static_cast<char32_t>(cp), extra + 1};
}

void AppendHex(std::string& out, const char* prefix, uint32_t value, int digits) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  out += prefix;
  for (int d = digits - 1; d >= 0; --d) out += kHex[(value >> (4 * d)) & 0xF];
}

}  // namespace

bool IsValidUtf8(std::string_view bytes) {
  for (size_t i = 0; i < bytes.size();) {
    const Decoded d = DecodeAt(bytes, i);
    if (d.length == 0) return false;
    i += d.length;
  }
  return true;
}

bool IsHiddenControl(char32_t c) {
  if (c < 0x20) return c != '\t';
  if (c >= 0x7F && c <= 0x9F) return true;
  return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) ||
         (c >= 0x2066 && c <= 0x2069) || c == 0x2028 || c == 0x2029;
}

bool ReadsAsTyped(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    const Decoded d = DecodeAt(text, i);
    if (d.length == 0 || d.cp == '\t' || IsHiddenControl(d.cp)) return false;
    i += d.length;
  }
  return true;
}

std::string EscapedControl(char32_t c) {
  std::string out;
  if (c < 0x80) {
    AppendHex(out, "\\x", static_cast<uint32_t>(c), 2);
  } else {
    AppendHex(out, "\\u", static_cast<uint32_t>(c), 4);
  }
  return out;
}

std::string EscapeControls(std::string_view text, LineBreaks breaks) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    const Decoded d = DecodeAt(text, i);
    if (d.length == 0) {
      AppendHex(out, "\\x", static_cast<unsigned char>(text[i]), 2);
      ++i;
      continue;
    }
    const bool lineBreak = d.cp == '\r' || d.cp == '\n';
    if (IsHiddenControl(d.cp) && !(lineBreak && breaks == LineBreaks::kKeep)) {
      out += EscapedControl(d.cp);
    } else {
      out.append(text.substr(i, d.length));
    }
    i += d.length;
  }
  return out;
}

}  // namespace qx
