#include "app/app_icon.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace qx {

QIcon AppIcon() {
  // The letter is drawn as a shape, not set in a font: a font here would be
  // the first the program loads, before the window's first frame.
  QIcon icon;
  for (int size : {16, 32, 64}) {
    QPixmap pm(size, size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / 16.0, size / 16.0);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x1f, 0x6f, 0xb2));
    p.drawRoundedRect(QRectF(0, 0, 16, 16), 16 / 6.0, 16 / 6.0);
    // A "Q": a ring and a tail across its lower right.
    QPainterPath ring;
    ring.addEllipse(QRectF(2.6, 2.2, 10.8, 10.8));
    ring.addEllipse(QRectF(4.9, 4.5, 6.2, 6.2));
    p.setBrush(Qt::white);
    p.drawPath(ring);
    p.setPen(QPen(Qt::white, 2.2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(9.6, 9.6), QPointF(13.4, 13.6));
    p.end();
    icon.addPixmap(pm);
  }
  return icon;
}

}  // namespace qx
