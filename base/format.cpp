#include "base/format.h"

#include <vector>

namespace qx {

std::string Format(const std::string& fmt, std::initializer_list<FormatArg> args) {
  std::vector<const FormatArg*> list;
  for (const auto& a : args) list.push_back(&a);
  size_t next = 0;
  std::string out;
  out.reserve(fmt.size() + 32);
  for (size_t i = 0; i < fmt.size(); ++i) {
    char c = fmt[i];
    if (c != '%' || i + 1 >= fmt.size()) {
      out += c;
      continue;
    }
    char d = fmt[i + 1];
    if (d == '%') {
      out += '%';
      ++i;
    } else if ((d == 's' || d == 'd') && next < list.size()) {
      const FormatArg& a = *list[next++];
      out += a.text();  // a number prints in decimal; text under %d prints as written
      ++i;
    } else {
      out += c;  // unknown directive or no argument left: kept as text
    }
  }
  return out;
}

}  // namespace qx
