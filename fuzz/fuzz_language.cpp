// A language file is data the program formats with: whatever its texts hold
// (stray or unknown directives, "%" at the end, binary bytes), a lookup and
// its formatting give text.
#include <unistd.h>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "base/format.h"
#include "base/language.h"
#include "fakes/fake_platform.h"
#include "fakes/fake_ui.h"
#include "fuzz_check.h"

namespace {

// The catalogue is read from a file, as the program does; one private folder
// for the whole run, removed at its end.
struct Folder {
  Folder() {
    const char* shm = "/dev/shm";
    const std::filesystem::path base =
        std::filesystem::is_directory(shm) ? shm : std::filesystem::temp_directory_path();
    path = (base / ("qx_fuzz_language_" + std::to_string(::getpid()))).string();
    std::filesystem::create_directories(path + "/languages");
  }
  ~Folder() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
  std::string path;
};

const std::string& LanguageFolder() {
  static const Folder folder;
  return folder.path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const std::string folder = LanguageFolder() + "/";
  {
    std::ofstream out(folder + "languages/xx.ini", std::ios::binary | std::ios::trunc);
    out << text;
  }
  qx::test::FakePlatform platform;
  qx::test::FakeUi ui;
  qx::Runtime rt(platform, ui);
  qx::LoadLanguage(rt, "xx", folder);
  FUZZ_CHECK(rt.CurrentLanguage == "xx");

  size_t looked = 0;
  if (rt.languageValues) {
    for (const auto& [key, value] : rt.languageValues->values) {
      if (++looked > 64) break;
      const std::string found = qx::Lang(rt, key, "default");
      FUZZ_CHECK(found == (value.empty() ? "default" : value));
      const std::string formatted = qx::Format(found, {"a", 42, key, -1});
      // Without a directive the text is printed as it is.
      if (found.find('%') == std::string::npos) FUZZ_CHECK(formatted == found);
    }
  }
  // No key holds a blank, so the default comes back.
  FUZZ_CHECK(qx::Lang(rt, "message/absent key", "d") == "d");
  // The raw text as a format, with too few and with no arguments.
  qx::Format(text, {"x"});
  FUZZ_CHECK(qx::Format(text, {}).size() <= text.size());
  return 0;
}
