// The bytes the panel is handed (command output in any code page, mixed in
// one text) become the text it shows: every line is decoded on its own, no
// line break is lost or made up, a UTF-8 line shows as written but for its
// control characters, which show escaped, and no line shows a control.
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "app/panel_text.h"
#include "base/shown_text.h"
#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);

  const QString shown = qx::DecodePanelBytes(text);
  if (qx::IsValidUtf8(text)) {
    const std::string escaped = qx::EscapeControls(text, qx::LineBreaks::kKeep);
    FUZZ_CHECK(shown == QString::fromUtf8(escaped.data(), static_cast<qsizetype>(escaped.size())));
  }
  for (const QChar c : shown) {
    FUZZ_CHECK(c == QChar('\r') || c == QChar('\n') || !qx::IsHiddenControl(c.unicode()));
  }
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || text[i] == '\n' || text[i] == '\r') {
      lines.emplace_back(text, start, i - start);
      start = i + 1;
    }
  }
  const QStringList shownLines = shown.split(QRegularExpression("[\r\n]"));
  FUZZ_CHECK(static_cast<size_t>(shownLines.size()) == lines.size());
  for (size_t i = 0; i < lines.size(); ++i) {
    if (qx::IsValidUtf8(lines[i])) {
      const std::string escaped = qx::EscapeControls(lines[i]);
      FUZZ_CHECK(shownLines[static_cast<qsizetype>(i)] ==
                 QString::fromUtf8(escaped.data(), static_cast<qsizetype>(escaped.size())));
    }
    FUZZ_CHECK(!shownLines[static_cast<qsizetype>(i)].contains(QChar::ReplacementCharacter) ||
               lines[i].find("\xEF\xBF\xBD") != std::string::npos);
  }

  // Handed over in two parts, the breaks become "\n" only, CR LF split
  // between the parts included.
  qx::PanelLineBreaks breaks;
  const size_t cut = size ? data[0] % (size + 1) : 0;
  const QString joined = breaks.Convert(text.substr(0, cut)) + breaks.Convert(text.substr(cut));
  FUZZ_CHECK(!joined.contains(QChar('\r')));
  return 0;
}
