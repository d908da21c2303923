// Command lines by the Windows rules: splitting any text never fails, and a
// joined argument vector splits back into itself when no argument holds a NUL
// (Windows strings cannot) and the program holds no quote (nothing can
// escape one there).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "platform/commandline.h"

namespace {

bool HasNul(const std::vector<std::string>& argv) {
  for (const auto& a : argv)
    if (a.find('\0') != std::string::npos) return true;
  return false;
}

void CheckRoundTrip(const std::vector<std::string>& argv) {
  const std::string line = qx::JoinCommandLine(argv);
  FUZZ_CHECK(!qx::HasUnbalancedQuote(line));
  FUZZ_CHECK(qx::SplitCommandLine(line) == argv);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);

  // The text as a command line.
  const std::vector<std::string> split = qx::SplitCommandLine(text);
  qx::HasUnbalancedQuote(text);
  FUZZ_CHECK(split.empty() == text.empty());
  if (!split.empty() && split[0].find('"') == std::string::npos && !HasNul(split))
    CheckRoundTrip(split);

  // The text as an argument vector: NUL separates the arguments, the first is
  // the program with its quotes dropped.
  std::vector<std::string> argv(1);
  for (char c : text) {
    if (c == '\0') {
      argv.emplace_back();
    } else if (c != '"' || argv.size() > 1) {
      argv.back() += c;
    }
  }
  CheckRoundTrip(argv);

  // One argument behind a plain program.
  const std::string arg = argv.size() > 1 ? argv[1] : argv[0];
  FUZZ_CHECK(qx::SplitCommandLine("p " + qx::QuoteArg(arg)) ==
             (std::vector<std::string>{"p", arg}));
  return 0;
}
