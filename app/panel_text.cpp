#include "app/panel_text.h"

#include <QStringDecoder>
#include <QStringEncoder>
#include <cstdint>

#include "base/shown_text.h"
#include "dialogs/qt_text.h"

namespace qx {

namespace {

// One line that is not UTF-8: the code page it most likely came in.
QString DecodeForeignLine(std::string_view line) {
  QByteArrayView view(line.data(), static_cast<qsizetype>(line.size()));
  {
    QStringDecoder system(QStringDecoder::System, QStringDecoder::Flag::Stateless);
    if (system.isValid() && Q(system.name()).compare("UTF-8", Qt::CaseInsensitive)) {
      QString text = system.decode(view);
      // Windows' code-page conversion reports no error: a byte it cannot
      // place may simply be gone. Only a text that gives back every byte fits.
      QStringEncoder back(QStringEncoder::System, QStringEncoder::Flag::Stateless);
      const QByteArray again = back.isValid() ? QByteArray(back.encode(text)) : QByteArray();
      if (!system.hasError() && QByteArrayView(again) == view) return text;
    }
  }
  {
    QStringDecoder gb("GB18030", QStringDecoder::Flag::Stateless);
    if (gb.isValid()) {
      QString text = gb.decode(view);
      if (!gb.hasError() && !text.contains(QChar::ReplacementCharacter)) return text;
    }
  }
  return QString::fromLatin1(view);
}

// What a code page gave, its controls escaped as a UTF-8 line's are.
QString EscapeDecoded(const QString& text) {
  QString out;
  out.reserve(text.size());
  for (const QChar c : text) {
    if (IsHiddenControl(c.unicode())) {
      out += Q(EscapedControl(c.unicode()));
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

QString DecodePanelBytes(std::string_view bytes) {
  if (IsValidUtf8(bytes)) return Q(EscapeControls(bytes, LineBreaks::kKeep));
  // A listing gathered from several programs mixes code pages line by line.
  // CR and LF are never part of a multi-byte character in UTF-8 or in the
  // code pages, so cutting there splits no character.
  QString text;
  text.reserve(static_cast<qsizetype>(bytes.size()));
  size_t start = 0;
  while (start <= bytes.size()) {
    size_t end = bytes.find_first_of("\r\n", start);
    if (end == std::string_view::npos) end = bytes.size();
    const std::string_view line = bytes.substr(start, end - start);
    if (IsValidUtf8(line)) {
      text += Q(EscapeControls(line));
    } else {
      text += EscapeDecoded(DecodeForeignLine(line));
    }
    if (end == bytes.size()) break;
    text += QLatin1Char(bytes[end]);
    start = end + 1;
  }
  return text;
}

QString PanelLineBreaks::Convert(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  if (pendingCr_ && !text.empty() && text[0] == '\n') i = 1;
  if (!text.empty()) pendingCr_ = false;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r') {
      out += '\n';
      if (i + 1 < text.size() && text[i + 1] == '\n') {
        ++i;
      } else if (i + 1 == text.size()) {
        pendingCr_ = true;
      }
    } else {
      out += c;
    }
  }
  return DecodePanelBytes(out);
}

}  // namespace qx
