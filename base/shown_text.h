#pragma once
// Outside text (logs, other programs' output, files anyone may have written)
// on its way to a terminal or a widget. Control characters there do harm: an
// ESC sequence recolours or rewrites a terminal, a bidi override reorders
// what a reader sees, U+2028/U+2029 and C1's NEL break one line into two, a
// lone byte of a broken character garbles its neighbours. Every one of them
// is shown as an escape instead ("\x1B", "\u202E"); printable text, Chinese
// included, passes unchanged.
#include <string>
#include <string_view>

namespace qx {

// Whether the bytes are valid UTF-8 (no overlong forms, surrogates or code
// points past U+10FFFF).
bool IsValidUtf8(std::string_view bytes);

// Whether a code point is shown escaped: C0 controls but TAB, DEL, C1
// controls, the bidi marks, embeddings, overrides and isolates, and the
// line and paragraph separators. CR and LF are among them; callers whose
// text is made of lines keep them (LineBreaks::kKeep).
bool IsHiddenControl(char32_t c);

// Whether text a person chose and must read back as typed (a password, an
// account name) shows as itself wherever it goes: valid UTF-8 with no hidden
// control and no TAB either, which a terminal widens and a one-line field
// drops. Anything else would be shown escaped, and the user would write down
// what is not the text.
bool ReadsAsTyped(std::string_view text);

// The escape shown for a hidden control: "\x1B" below U+0080, "\u202E" above.
std::string EscapedControl(char32_t c);

enum class LineBreaks { kEscape, kKeep };

// The text with every hidden control escaped and every byte that is not part
// of a valid UTF-8 character shown as "\xNN". kKeep leaves CR and LF as they
// are, for texts made of lines (the panel, a report).
std::string EscapeControls(std::string_view text, LineBreaks breaks = LineBreaks::kEscape);

}  // namespace qx
