// Log text from outside (any bytes a server, PHP or a broken disk leaves in
// a log) through what the log view and the support report do with it: the
// display cut keeps its bound and leaves no control byte, keeps a prefix of
// the line cut at a character's end (valid UTF-8 stays valid), the escaping
// for a terminal or widget leaves valid UTF-8 without a control character,
// and no known secret survives the masking.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/log_lines.h"
#include "base/secret_mask.h"
#include "base/shown_text.h"
#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  // The first byte picks the display limit, the second how much of the rest
  // is a secret the installation knows.
  const size_t limit = data[0] % 64;
  const size_t secretLength = data[1] % 24;
  const std::string rest(reinterpret_cast<const char*>(data + 2), size - 2);
  const std::string secret = rest.substr(0, secretLength);
  const std::string text = rest.substr(std::min(secretLength, rest.size()));

  const std::string shown = qx::DisplayLogLine(text, text.size(), limit);
  const std::string mark = "\xE2\x80\xA6(cut, ";
  if (text.size() <= limit) {
    FUZZ_CHECK(shown.size() == text.size());
  } else {
    const size_t at = shown.rfind(mark);
    FUZZ_CHECK(at != std::string::npos && at <= limit);
    FUZZ_CHECK(shown.compare(shown.size() - 7, 7, " bytes)") == 0);
  }
  for (char c : shown) {
    const auto u = static_cast<unsigned char>(c);
    FUZZ_CHECK(u >= 0x20 || u == '\t');
    FUZZ_CHECK(u != 0x7F);
  }
  // What is kept is the line's beginning (its control bytes shown as "."),
  // cut where a character ends: less than one character short of the limit,
  // and valid UTF-8 where the line was.
  const std::string kept = text.size() <= limit ? shown : shown.substr(0, shown.rfind(mark));
  FUZZ_CHECK(kept.size() <= text.size());
  for (size_t i = 0; i < kept.size(); ++i) {
    const auto u = static_cast<unsigned char>(text[i]);
    const bool control = (u < 0x20 && u != '\t') || u == 0x7F;
    FUZZ_CHECK(kept[i] == (control ? '.' : text[i]));
  }
  if (text.size() > limit) FUZZ_CHECK(kept.size() + 4 > limit);
  if (qx::IsValidUtf8(text)) FUZZ_CHECK(qx::IsValidUtf8(shown));

  const std::string escaped = qx::EscapeControls(text);
  FUZZ_CHECK(qx::IsValidUtf8(escaped));
  for (size_t i = 0; i < escaped.size(); ++i) {
    const auto u = static_cast<unsigned char>(escaped[i]);
    FUZZ_CHECK((u >= 0x20 && u != 0x7F) || u == '\t');
    // No C1 control, bidi control or line separator in its UTF-8 form.
    if (u == 0xC2 && i + 1 < escaped.size())
      FUZZ_CHECK(static_cast<unsigned char>(escaped[i + 1]) > 0x9F);
    if (u == 0xE2 && i + 2 < escaped.size()) {
      const std::string three = escaped.substr(i, 3);
      for (const char* hidden : {"\xE2\x80\xA8", "\xE2\x80\xA9", "\xE2\x80\xAA", "\xE2\x80\xAB",
                                 "\xE2\x80\xAC", "\xE2\x80\xAD", "\xE2\x80\xAE", "\xE2\x81\xA6",
                                 "\xE2\x81\xA7", "\xE2\x81\xA8", "\xE2\x81\xA9"})
        FUZZ_CHECK(three != hidden);
    }
  }
  (void)qx::IsErrorLogLine(text);
  (void)qx::IsStartLine(qx::LogKind::kDatabase, text);

  const std::string masked = qx::MaskSecrets(text + secret + text, {{secret, "", ""}});
  if (!qx::IsWeakSecret(secret)) {
    FUZZ_CHECK(masked.find(secret) == std::string::npos);
  }
  return 0;
}
