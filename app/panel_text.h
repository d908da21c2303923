#pragma once
// Turns the panel's byte texts into what QPlainTextEdit shows.
#include <QString>
#include <string>
#include <string_view>

#include "base/shown_text.h"

namespace qx {

// Controls are shown escaped (base/shown_text.h), line breaks kept.
// Decided line by line (CR and LF break lines): UTF-8 when the line is valid
// UTF-8; otherwise the local 8-bit code page a Windows child writes in (the
// ANSI page, or GB18030 where the system page is UTF-8 itself), and Latin-1 as
// the last resort, so a foreign line is never reduced to replacement
// characters and never drags its UTF-8 neighbours into mojibake.
QString DecodePanelBytes(std::string_view bytes);

// The panel's lines are separated by "\r\n"; a lone CR or LF breaks a line
// too. Remembers a CR at the end of one text so that an LF opening the next
// one does not add a second break.
class PanelLineBreaks {
 public:
  QString Convert(const std::string& text);

 private:
  bool pendingCr_ = false;
};

}  // namespace qx
