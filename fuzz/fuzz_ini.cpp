// config.ini and the language files as the INI reader sees them: any bytes,
// split into lines, parsed with and without "#" comments.
#include <cstddef>
#include <cstdint>
#include <string>

#include "base/inifile.h"
#include "fuzz_check.h"
#include "platform/files.h"

namespace {

bool IsWordChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

std::string Upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

// CR LF and a lone CR read as LF; a break at the very end adds no line.
void CheckSplit(const std::string& text, const std::vector<std::string>& lines) {
  std::string normalised;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      normalised += '\n';
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      normalised += text[i];
    }
  }
  std::string joined;
  for (const auto& line : lines) {
    FUZZ_CHECK(line.find_first_of("\r\n") == std::string::npos);
    joined += line + "\n";
  }
  if (!normalised.empty() && normalised.back() != '\n') normalised += '\n';
  FUZZ_CHECK(joined == normalised);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const std::vector<std::string> lines = qx::SplitLines(text);
  CheckSplit(text, lines);

  for (const bool hashIsComment : {true, false}) {
    qx::IniTable table;
    qx::ParseIniLines(lines, qx::IniParseOptions{hashIsComment}, table);
    for (const auto& [path, value] : table) {
      // Every path is "section/key", the key one run of word characters.
      const size_t slash = path.rfind('/');
      FUZZ_CHECK(slash != std::string::npos && slash + 1 < path.size());
      for (size_t i = slash + 1; i < path.size(); ++i) FUZZ_CHECK(IsWordChar(path[i]));
      // Lookups ignore letter case.
      auto it = table.find(Upper(path));
      FUZZ_CHECK(it != table.end() && it->second == value);
    }
  }

  for (const auto& line : lines) {
    const std::string trimmed = qx::TrimControl(line);
    std::string section, key, value;
    if (qx::MatchSection(trimmed, section)) {
      FUZZ_CHECK(!section.empty());
      FUZZ_CHECK(trimmed.find("[" + section + "]") != std::string::npos);
    }
    if (qx::MatchKeyValue(trimmed, key, value)) {
      FUZZ_CHECK(!key.empty());
      FUZZ_CHECK(trimmed.size() >= value.size() &&
                 trimmed.compare(trimmed.size() - value.size(), value.size(), value) == 0);
    }
  }
  return 0;
}
