#pragma once
// The three writers of the message panel.
#include <initializer_list>
#include <string>

#include "config/runtime.h"
#include "i18n/format.h"

namespace qx {

void AppendMessage(Runtime& rt, const std::string& text);
void PrintMessage(Runtime& rt, const std::string& text);  // "\r\n" + text
void PrintFormatMessage(Runtime& rt, const std::string& fmt, std::initializer_list<FormatArg> args);

}  // namespace qx
