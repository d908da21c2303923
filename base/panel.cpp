#include "base/panel.h"

namespace qx {

namespace {

void WriteNotesAfterLine(Runtime& rt) {
  if (rt.records().panelNotesAfterLine.empty()) return;
  std::string notes;
  notes.swap(rt.records().panelNotesAfterLine);
  rt.ui.AppendToMessager(notes);
}

}  // namespace

// An append may be followed by another on the same line ("端口:80..." comes
// before the start is tried, "失败。" after), so it says nothing of the line's end.
void AppendMessage(Runtime& rt, const std::string& text) {
  rt.ui.AppendToMessager(text);
}

void PrintMessage(Runtime& rt, const std::string& text) {
  WriteNotesAfterLine(rt);
  rt.ui.AppendToMessager("\r\n" + text);
  rt.records().panelLineOpen = true;
}

void PrintFormatMessage(Runtime& rt, const std::string& fmt,
                        std::initializer_list<FormatArg> args) {
  PrintMessage(rt, Format(fmt, args));
}

void PrintMessageAfterLine(Runtime& rt, const std::string& text) {
  rt.records().panelNotesAfterLine += "\r\n" + text;
  if (!rt.records().panelLineOpen) WriteNotesAfterLine(rt);
}

void EndPanelLine(Runtime& rt) {
  WriteNotesAfterLine(rt);
  rt.records().panelLineOpen = false;
}

}  // namespace qx
