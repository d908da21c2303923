#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <algorithm>
#include <iostream>
#include <streambuf>

#include "platform/console.h"
#include "platform/wide_win.h"

namespace qx {

namespace {

// The console behind a standard stream, or nullptr when it is redirected.
HANDLE ConsoleOf(DWORD which) {
  HANDLE h = GetStdHandle(which);
  DWORD mode = 0;
  if (h == nullptr || h == INVALID_HANDLE_VALUE || !GetConsoleMode(h, &mode)) return nullptr;
  return h;
}

// Reads the console line by line as UTF-16 and hands out UTF-8. A line is
// converted whole, so a character typed as a surrogate pair is never split.
class ConsoleInputBuf : public std::streambuf {
 public:
  explicit ConsoleInputBuf(HANDLE console) : console_(console) {}

 protected:
  int_type underflow() override {
    if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
    std::wstring wide;
    wchar_t chunk[512];
    for (;;) {
      DWORD got = 0;
      if (!ReadConsoleW(console_, chunk, 512, &got, nullptr) || got == 0) break;
      wide.append(chunk, got);
      if (wide.back() == L'\n') break;
    }
    // Ctrl+Z at the start of a line is the console's end of input.
    if (!wide.empty() && wide[0] == 0x1A) wide.clear();
    if (wide.empty()) return traits_type::eof();
    line_ = Narrow(wide);
    setg(line_.data(), line_.data(), line_.data() + line_.size());
    return traits_type::to_int_type(*gptr());
  }

 private:
  HANDLE console_;
  std::string line_;
};

}  // namespace

void WriteUtf8(std::FILE* stream, const std::string& utf8) {
  HANDLE console = nullptr;
  if (stream == stdout) console = ConsoleOf(STD_OUTPUT_HANDLE);
  if (stream == stderr) console = ConsoleOf(STD_ERROR_HANDLE);
  if (console != nullptr) {
    // What the C library still buffers goes first, so the order holds.
    std::fflush(stream);
    const std::wstring wide = Widen(utf8);
    size_t done = 0;
    while (done < wide.size()) {
      DWORD put = 0;
      const DWORD chunk = static_cast<DWORD>(std::min<size_t>(wide.size() - done, 8192));
      if (!WriteConsoleW(console, wide.data() + done, chunk, &put, nullptr) || put == 0) break;
      done += put;
    }
    if (done == wide.size()) return;
    // The console refused: fall back on the bytes rather than lose the text.
  }
  std::fwrite(utf8.data(), 1, utf8.size(), stream);
  std::fflush(stream);
}

std::istream& Utf8Stdin() {
  HANDLE console = ConsoleOf(STD_INPUT_HANDLE);
  if (console == nullptr) return std::cin;
  static ConsoleInputBuf buf(console);
  static std::istream in(&buf);
  return in;
}

}  // namespace qx
