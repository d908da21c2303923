#include "base/panel.h"

namespace qx {

void AppendMessage(Runtime& rt, const std::string& text) {
  rt.ui.AppendToMessager(text);
}

void PrintMessage(Runtime& rt, const std::string& text) {
  AppendMessage(rt, "\r\n" + text);
}

void PrintFormatMessage(Runtime& rt, const std::string& fmt,
                        std::initializer_list<FormatArg> args) {
  PrintMessage(rt, Format(fmt, args));
}

}  // namespace qx
