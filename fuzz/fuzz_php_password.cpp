// The database password line of the product's PHP configuration: any line is
// read without harm, and every password written comes back as written.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_check.h"
#include "platform/files.h"
#include "site/php_password_line.h"
#include "site/php_port_line.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);

  // The text as a configuration file, line by line as the reader goes.
  for (const auto& line : qx::SplitLines(text)) {
    if (auto password = qx::ParsePasswordLine(line)) {
      FUZZ_CHECK(password->size() < line.size());
    }
  }

  // The text as a password.
  const std::string line = qx::PhpPasswordLine(text);
  const auto back = qx::ParsePasswordLine(line);
  FUZZ_CHECK(back && *back == text);
  FUZZ_CHECK(!qx::IsCommentLine(line));
  // The line is found again among others; a password free of line breaks (the
  // only kind the program accepts) stays one line of the file.
  if (text.find_first_of("\r\n") == std::string::npos) {
    const auto lines = qx::SplitLines("<?php\r\n// $config->db->password = 'old';\r\n" + line +
                                      "\r\n$config->db->password    = 'later';\r\n");
    FUZZ_CHECK(lines.size() == 4 && lines[2] == line);
  }
  return 0;
}
