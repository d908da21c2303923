#include "base/text_cut.h"

namespace qx {

namespace {
bool IsContinuationByte(char c) {
  return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}
}  // namespace

std::string CutForMessage(const std::string& text, size_t limit) {
  if (text.size() <= limit) return text;
  size_t keep = limit;
  // Back off to the start of the character the limit falls into; a UTF-8
  // character has at most three continuation bytes, and text that is not
  // UTF-8 at all is cut where the limit says.
  for (int i = 0; i < 3 && keep > 0 && IsContinuationByte(text[keep]); ++i) --keep;
  if (keep > 0 && IsContinuationByte(text[keep])) keep = limit;
  return text.substr(0, keep) + "\xE2\x80\xA6(cut, " + std::to_string(text.size()) + " bytes)";
}

}  // namespace qx
