#pragma once
// The three writers of the message panel.
#include <initializer_list>
#include <string>

#include "base/format.h"
#include "base/runtime.h"

namespace qx {

// The most lines the panel holds; the oldest go first. Far above what a day
// of work writes: it only keeps a job that writes without end (a failed
// backup's output, a window left open for months) from taking the memory.
inline constexpr int kPanelMaxLines = 100000;

void AppendMessage(Runtime& rt, const std::string& text);
void PrintMessage(Runtime& rt, const std::string& text);  // "\r\n" + text
void PrintFormatMessage(Runtime& rt, const std::string& fmt, std::initializer_list<FormatArg> args);
// A line of its own that must not split the line a caller is writing, such as
// a note about a command run between "正在启动服务……" and the "失败。" that
// ends it. Once a line has begun (PrintMessage), only the next new line or the
// end of the job tells that it is complete: the note waits for the one that
// comes first. With no line begun it is printed at once.
void PrintMessageAfterLine(Runtime& rt, const std::string& text);
// A job has ended, and with it the line it was writing: what waits for that
// line follows it now. Front ends call it when a job is over.
void EndPanelLine(Runtime& rt);

}  // namespace qx
