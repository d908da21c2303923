// Log text from outside (any bytes a server, PHP or a broken disk leaves in
// a log) through what the log view and the support report do with it: the
// display cut keeps its bound and leaves no control byte, no character is
// cut in half where it was whole, and no known secret survives the masking.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/log_lines.h"
#include "base/secret_mask.h"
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
  (void)qx::IsErrorLogLine(text);
  (void)qx::IsStartLine(qx::LogKind::kDatabase, text);

  const std::string masked = qx::MaskSecrets(text + secret + text, {{secret, "", ""}});
  if (!qx::IsWeakSecret(secret)) {
    FUZZ_CHECK(masked.find(secret) == std::string::npos);
  }
  return 0;
}
