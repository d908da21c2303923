#pragma once
// printf-style formatting for catalogue texts, which are data: a translation
// with too many, too few or unknown directives yields text, never a crash.
#include <cstdint>
#include <initializer_list>
#include <string>

namespace qx {

class FormatArg {
 public:
  FormatArg(const std::string& s) : text_(s), isInt_(false) {}                 // NOLINT
  FormatArg(const char* s) : text_(s ? s : ""), isInt_(false) {}               // NOLINT
  FormatArg(int v) : text_(std::to_string(v)), num_(v), isInt_(true) {}        // NOLINT
  FormatArg(long v) : text_(std::to_string(v)), num_(v), isInt_(true) {}       // NOLINT
  FormatArg(long long v) : text_(std::to_string(v)), num_(v), isInt_(true) {}  // NOLINT
  const std::string& text() const { return text_; }
  bool isInt() const { return isInt_; }
  int64_t num() const { return num_; }

 private:
  std::string text_;
  int64_t num_ = 0;
  bool isInt_;
};

// "%s" takes the next argument as text, "%d" as a number, "%%" is "%".
// A directive with no argument left, or an unknown one, stays as written.
std::string Format(const std::string& fmt, std::initializer_list<FormatArg> args);

}  // namespace qx
