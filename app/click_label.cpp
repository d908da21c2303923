/*
 * Turns a left-button release over an enabled label into clicked(), and the pointer's departure
 * into mouseLeft().
 */
#include "app/click_label.h"

#include <QMouseEvent>

namespace qx {

void ClickLabel::mouseReleaseEvent(QMouseEvent* event) {
  QLabel::mouseReleaseEvent(event);
  // The release reaches the label that took the press even after a drag off it, hence the position
  // test.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) &&
      isEnabled())
    emit clicked();
}

void ClickLabel::leaveEvent(QEvent* event) {
  QLabel::leaveEvent(event);
  emit mouseLeft();
}

void StyleAsLink(QLabel* label) {
  label->setCursor(Qt::PointingHandCursor);
  QFont f = label->font();
  f.setUnderline(true);
  label->setFont(f);
  QPalette p = label->palette();
  p.setColor(QPalette::WindowText, p.color(QPalette::Link));
  label->setPalette(p);
}

}  // namespace qx
