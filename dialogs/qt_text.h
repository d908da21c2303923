#pragma once
// Text crosses into Qt here and nowhere else: the core's strings are UTF-8
// bytes, Qt's are UTF-16, and a conversion that guessed the local code page
// would garble every caption that is not plain ASCII.
#include <QString>
#include <string>
#include <string_view>

namespace qx {

// UTF-8 bytes (a literal, a caption, a record) as Qt text.
inline QString Q(std::string_view utf8) {
  return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

// Qt text back as the core's UTF-8 bytes.
inline std::string Utf8(const QString& text) {
  return text.toStdString();
}

}  // namespace qx
