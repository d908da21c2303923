/*
 * Turns two server status words into one look and paints that look as an icon. TrayLookOf ranks
 * the words; TrayPicture then has Draw paint a fresh pixmap for each size in kSizes. Nothing is
 * kept between calls, and the pixmaps need a running GUI application.
 */
#include "app/tray_pictures.h"

#include <QFont>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include "base/status_words.h"

namespace qx {
namespace {

// The sizes Windows asks for at 100 %, 125 %, 150 % and 200 % scaling.
constexpr int kSizes[] = {16, 20, 24, 32};

bool Moving(const std::string& status) {
  return status == kStatusStarting || status == kStatusStopping;
}

QPixmap Draw(TrayLook look, int size) {
  QPixmap pm(size, size);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  const qreal pen = size >= 24 ? 2.0 : 1.5;
  // The pen straddles the outline, so the box is inset by half its width: at 16 px the 1.5 px pen
  // gives a box from 0.75 to 15.25, and the border is not cut off.
  const QRectF box(pen / 2, pen / 2, size - pen, size - pen);
  const qreal radius = size / 6.0;
  QPainterPath outline;
  outline.addRoundedRect(box, radius, radius);

  QColor colour;
  QColor letter = Qt::white;
  switch (look) {
    case TrayLook::kRunning:
      // Filled: everything serves.
      colour = QColor(0x2e, 0x7d, 0x32);
      p.fillPath(outline, colour);
      break;
    case TrayLook::kPartly:
      // Half filled, bottom up: something runs, not all of it.
      colour = QColor(0xc7, 0x7c, 0x02);
      p.fillPath(outline, Qt::white);
      p.setClipRect(QRectF(0, size / 2.0, size, size / 2.0));
      p.fillPath(outline, colour);
      // The clip must go before the border and the letter are drawn, or their upper halves would
      // be missing.
      p.setClipping(false);
      letter = QColor(0x40, 0x28, 0x00);
      break;
    case TrayLook::kStopped:
      // Hollow: nothing runs.
      colour = QColor(0x61, 0x61, 0x61);
      p.fillPath(outline, Qt::white);
      letter = colour;
      break;
  }
  p.setPen(QPen(colour, pen));
  p.setBrush(Qt::NoBrush);
  p.drawPath(outline);

  QFont f;
  f.setBold(true);
  f.setPixelSize(size * 3 / 4);
  p.setFont(f);
  p.setPen(letter);
  p.drawText(QRect(0, 0, size, size), Qt::AlignCenter, QStringLiteral("Q"));
  p.end();
  return pm;
}

}  // namespace

TrayLook TrayLookOf(const std::string& webStatus, const std::string& databaseStatus) {
  const bool webRuns = webStatus == kStatusRunning;
  const bool databaseRuns = databaseStatus == kStatusRunning;
  if (webRuns && databaseRuns) return TrayLook::kRunning;
  // One server under way is enough: starting and stopped give kPartly, though neither runs.
  if (webRuns || databaseRuns || Moving(webStatus) || Moving(databaseStatus))
    return TrayLook::kPartly;
  return TrayLook::kStopped;
}

QIcon TrayPicture(TrayLook look) {
  QIcon icon;
  for (int size : kSizes) icon.addPixmap(Draw(look, size));
  return icon;
}

}  // namespace qx
