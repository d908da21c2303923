/*
 * Places children in rows, each at its size hint. One walk, Arrange, serves both heightForWidth
 * and setGeometry, so the height reported and the rows placed agree.
 */
#include "app/flow_layout.h"

#include <QWidget>
#include <algorithm>

namespace qx {

FlowLayout::~FlowLayout() {
  while (QLayoutItem* item = takeAt(0)) delete item;
}

QLayoutItem* FlowLayout::takeAt(int index) {
  if (index < 0 || index >= items_.size()) return nullptr;
  return items_.takeAt(index);
}

QSize FlowLayout::minimumSize() const {
  QSize size;
  for (const QLayoutItem* item : items_) size = size.expandedTo(item->minimumSize());
  const QMargins m = contentsMargins();
  return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

void FlowLayout::setGeometry(const QRect& rect) {
  QLayout::setGeometry(rect);
  Arrange(rect, Pass::Place);
}

int FlowLayout::Arrange(const QRect& rect, Pass pass) const {
  const QRect area = rect.marginsRemoved(contentsMargins());
  int x = area.x();
  int y = area.y();
  int rowHeight = 0;
  for (QLayoutItem* item : items_) {
    // Unlike isVisible(), this holds for a child of a window not yet shown.
    if (item->widget() && !item->widget()->isVisibleTo(item->widget()->parentWidget())) continue;
    const QSize hint = item->sizeHint();
    // right() is the last pixel inside: for x 0 and width 100 it is 99, so a child ending at 100
    // still fits. While rowHeight is 0 nothing wraps, which keeps an overwide child from leaving
    // an empty row.
    if (x + hint.width() > area.right() + 1 && rowHeight > 0) {
      x = area.x();
      y += rowHeight;
      rowHeight = 0;
    }
    if (pass == Pass::Place) item->setGeometry(QRect(QPoint(x, y), hint));
    x += hint.width();
    rowHeight = std::max(rowHeight, hint.height());
  }
  return y + rowHeight - rect.y() + contentsMargins().bottom();
}

}  // namespace qx
