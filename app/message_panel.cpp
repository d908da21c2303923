#include "app/message_panel.h"

#include <QFont>
#include <QScrollBar>
#include <QTextCursor>
#include <QTimer>

#include "base/panel.h"
#include "dialogs/qt_text.h"

namespace qx {

MessagePanel::MessagePanel(QWidget* parent) : QPlainTextEdit(parent) {
  setObjectName("MemoMessager");
  setReadOnly(true);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setUndoRedoEnabled(false);
  // Far above any real use: a runaway program cannot grow the panel forever.
  setMaximumBlockCount(kPanelMaxLines);
  QFont font;
  font.setFamilies({Q("Microsoft YaHei"), Q("SimSun"), Q("Noto Sans CJK SC"), Q("Sans Serif")});
  font.setStyleHint(QFont::SansSerif);
  font.setPixelSize(15);
  setFont(font);
}

void MessagePanel::changeEvent(QEvent* event) {
  const bool fontChange =
      event->type() == QEvent::FontChange || event->type() == QEvent::ApplicationFontChange;
  if (fontChange && !fontForText_) {
    // The widget takes the font; QPlainTextEdit's relayout of the document in
    // it waits (TakeFontForText).
    QAbstractScrollArea::changeEvent(event);
    return;
  }
  QPlainTextEdit::changeEvent(event);
}

void MessagePanel::paintEvent(QPaintEvent* event) {
  QPlainTextEdit::paintEvent(event);
  // After the frame this paint belongs to has gone out, not during it.
  if (!fontForText_ && !fontScheduled_) {
    fontScheduled_ = true;
    QTimer::singleShot(0, this, [this] { TakeFontForText(); });
  }
}

void MessagePanel::TakeFontForText() {
  if (fontForText_) return;
  fontForText_ = true;
  document()->setDefaultFont(font());
}

void MessagePanel::HoldLine(const std::string& line) {
  heldLine_ = line;
}

void MessagePanel::Append(const std::string& text) {
  TakeFontForText();
  QTextCursor cursor(document());
  cursor.movePosition(QTextCursor::End);
  if (!heldLine_.empty() && text.rfind("\r\n", 0) == 0) {
    KeepRaw("\r\n" + heldLine_);
    cursor.insertText(lineBreaks_.Convert("\r\n" + heldLine_));
    heldLine_.clear();
  }
  KeepRaw(text);
  cursor.insertText(lineBreaks_.Convert(text));
  // The caret follows the newest text. It normally does by itself (text is
  // inserted where it stands); setting it only after the user moved it keeps
  // each line from laying the panel out again.
  if (textCursor().position() != cursor.position()) setTextCursor(cursor);
  verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

// Broken into lines as PanelLineBreaks breaks them: CR LF, a lone CR or LF.
// A line's first kRawLineBytes are kept: the report quotes far less of it.
void MessagePanel::KeepRaw(const std::string& text) {
  for (char c : text) {
    const bool lfOfCrLf = c == '\n' && rawPendingCr_;
    rawPendingCr_ = c == '\r';
    if (lfOfCrLf) continue;
    if (c == '\r' || c == '\n') {
      rawLines_.emplace_back();
      if (rawLines_.size() > kRawLinesKept) rawLines_.pop_front();
    } else if (rawLines_.back().size() < kRawLineBytes) {
      rawLines_.back() += c;
    }
  }
}

std::vector<std::string> MessagePanel::LastLines(size_t count) const {
  const size_t from = rawLines_.size() > count ? rawLines_.size() - count : 0;
  return {rawLines_.begin() + static_cast<std::ptrdiff_t>(from), rawLines_.end()};
}

}  // namespace qx
