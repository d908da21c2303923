// The port line of the product's PHP configuration, put into any file: only
// the first live assignment changes, and nothing else of the file.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "platform/files.h"
#include "site/php_port_line.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const int64_t port = 1 + (data[0] << 8 | data[1]) % 65535;
  const std::string text(reinterpret_cast<const char*>(data) + 2, size - 2);
  const std::vector<std::string> before = qx::SplitLines(text);
  std::vector<std::string> lines = before;
  const bool changed = qx::ReplacePortLine(lines, port);

  FUZZ_CHECK(lines.size() == before.size());
  size_t differing = 0, at = lines.size();
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines[i] == before[i]) continue;
    ++differing;
    at = i;
  }
  FUZZ_CHECK(differing <= 1);
  if (differing == 1) {
    FUZZ_CHECK(changed);
    FUZZ_CHECK(lines[at] == qx::PhpPortLine(std::to_string(port)));
    FUZZ_CHECK(before[at].find("$config->db->port") != std::string::npos);
    FUZZ_CHECK(!qx::IsCommentLine(before[at]));
    for (size_t i = 0; i < at; ++i)
      FUZZ_CHECK(before[i].find("$config->db->port") == std::string::npos ||
                 qx::IsCommentLine(before[i]));
  }
  // Applying the change twice changes nothing more.
  std::vector<std::string> twice = lines;
  FUZZ_CHECK(qx::ReplacePortLine(twice, port) == changed && twice == lines);
  return 0;
}
