#pragma once
// A label that reports clicks and the pointer leaving it: the account label
// and the two links of the access row.
#include <QLabel>

namespace qx {

class ClickLabel : public QLabel {
  Q_OBJECT
 public:
  using QLabel::QLabel;

 signals:
  void clicked();
  void mouseLeft();

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;
};

// Hand cursor, link colour, underlined.
void StyleAsLink(QLabel* label);

}  // namespace qx
