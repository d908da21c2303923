#pragma once
// The message panel: the read-only text the core's lines go to. Texts come as
// the core writes them ("\r\n" opens a line, a text without one continues the
// line under way); a line of the window's own can be held until the next line
// begins, so that it never splits a line an operation is still completing.
#include <QPlainTextEdit>
#include <deque>
#include <string>
#include <vector>

#include "app/panel_text.h"

namespace qx {

class MessagePanel : public QPlainTextEdit {
  Q_OBJECT
 public:
  explicit MessagePanel(QWidget* parent = nullptr);

  void Append(const std::string& text);
  // Shown as a line of its own when the next line begins; one at a time.
  void HoldLine(const std::string& line);
  bool Holds() const { return !heldLine_.empty(); }
  // The last count lines (up to kRawLinesKept) as the core wrote them, bytes
  // unchanged: the support report masks them before anything escapes or
  // decodes them, which would hide a password from the masker.
  std::vector<std::string> LastLines(size_t count) const;
  static constexpr size_t kRawLinesKept = 1000;
  static constexpr size_t kRawLineBytes = 16 * 1024;

 protected:
  void changeEvent(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void TakeFontForText();
  void KeepRaw(const std::string& text);

  // The font is the panel's from its creation, but the document lays its text
  // out in it only from the first text or once the empty panel has been
  // painted: loading a CJK face is not for the window's first frame.
  bool fontForText_ = false;
  bool fontScheduled_ = false;
  PanelLineBreaks lineBreaks_;
  std::string heldLine_;
  std::deque<std::string> rawLines_{std::string()};
  bool rawPendingCr_ = false;
};

}  // namespace qx
