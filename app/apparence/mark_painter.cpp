/*
 * The mark is drawn as vector shapes on a fixed grid scaled to the size asked for, from back to
 * front: outlined square, filled square, then triangle. The icon function runs that same drawing
 * once per size into transparent images, so each size has its own sharp edges instead of a
 * resampled picture.
 */
#include "mark_painter.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

void MarkPainter::paint(QPainter& painter, double size, const QColor& accent) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  // Every coordinate is in a 512-unit square.
  painter.scale(size / 512.0, size / 512.0);

  QColor contour = accent;
  contour.setAlphaF(0.45);
  QPainterPath arriere;
  arriere.addRoundedRect(QRectF(QPointF(118, 118), QPointF(330, 330)), 52, 52);
  // The pen scales with the grid: 30 units are 30 pixels at size 512 but just under 1 at size 16.
  painter.setPen(QPen(contour, 30));
  painter.setBrush(Qt::NoBrush);
  painter.drawPath(arriere);

  QPainterPath avant;
  avant.addRoundedRect(QRectF(QPointF(196, 196), QPointF(408, 408)), 52, 52);
  painter.setPen(Qt::NoPen);
  painter.setBrush(accent);
  painter.drawPath(avant);

  QPainterPath triangle(QPointF(272, 258));
  triangle.lineTo(272, 350);
  // Each corner is a curve whose control point is the sharp corner, which rounds the triangle.
  triangle.quadTo(QPointF(272, 364), QPointF(285, 357));
  triangle.lineTo(358, 314);
  triangle.quadTo(QPointF(370, 307), QPointF(358, 300));
  triangle.lineTo(285, 251);
  triangle.quadTo(QPointF(272, 244), QPointF(272, 258));
  triangle.closeSubpath();
  painter.setBrush(QColor::fromRgba(kEncre));
  painter.drawPath(triangle);
  painter.restore();
}

QIcon orvaneMarkIcon(const QColor& accent) {
  QIcon icone;
  for (const int cote : {16, 20, 24, 32, 40, 48, 64, 96, 128, 256}) {
    QImage image(cote, cote, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    MarkPainter::paint(painter, cote, accent);
    painter.end();
    icone.addPixmap(QPixmap::fromImage(image));
  }
  return icone;
}
