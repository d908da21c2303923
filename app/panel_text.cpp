#include "app/panel_text.h"

#include <QStringDecoder>
#include <cstdint>

#include "dialogs/qt_text.h"

namespace qx {

bool IsValidUtf8(std::string_view s) {
  size_t i = 0;
  const size_t n = s.size();
  while (i < n) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      ++i;
      continue;
    }
    size_t extra = 0;
    uint32_t cp = 0;
    if (c >= 0xC2 && c <= 0xDF) {
      extra = 1;
      cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      extra = 2;
      cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      extra = 3;
      cp = c & 0x07;
    } else {
      return false;
    }
    if (extra > n - i - 1) return false;
    for (size_t k = 1; k <= extra; ++k) {
      const auto cc = static_cast<unsigned char>(s[i + k]);
      if ((cc & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (cc & 0x3F);
    }
    // Overlong forms, surrogates and code points past U+10FFFF.
    if ((extra == 2 && cp < 0x800) || (extra == 3 && cp < 0x10000) || cp > 0x10FFFF ||
        (cp >= 0xD800 && cp <= 0xDFFF))
      return false;
    i += extra + 1;
  }
  return true;
}

namespace {

// One line that is not UTF-8: the code page it most likely came in.
QString DecodeForeignLine(std::string_view line) {
  QByteArrayView view(line.data(), static_cast<qsizetype>(line.size()));
  {
    QStringDecoder system(QStringDecoder::System, QStringDecoder::Flag::Stateless);
    if (system.isValid() && Q(system.name()).compare("UTF-8", Qt::CaseInsensitive)) {
      QString text = system.decode(view);
      if (!system.hasError()) return text;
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

}  // namespace

QString DecodePanelBytes(std::string_view bytes) {
  if (IsValidUtf8(bytes)) return Q(bytes);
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
      text += Q(line);
    } else {
      text += DecodeForeignLine(line);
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
