#pragma once
// The three writers of the message panel.
#include <initializer_list>
#include <string>

#include "base/format.h"
#include "base/runtime.h"

namespace qx {

void AppendMessage(Runtime& rt, const std::string& text);
void PrintMessage(Runtime& rt, const std::string& text);  // "\r\n" + text
void PrintFormatMessage(Runtime& rt, const std::string& fmt, std::initializer_list<FormatArg> args);

}  // namespace qx
