/*
 * A fixed-size widget hands its painting to MarkPainter and reads the accent at each paint, so a
 * repaint is enough to follow a palette change.
 */
#include "orvane_mark.h"

#include <QPainter>
#include <cmath>

#include "mark_painter.h"
#include "theme_orvane.h"

OrvaneMark::OrvaneMark(double size, QWidget* parent) : QWidget(parent), _size(size) {
  setFixedSize(sizeHint());
  setAttribute(Qt::WA_TranslucentBackground);
}

QSize OrvaneMark::sizeHint() const {
  // Rounded up so that a fractional mark is not cut: 44.5 gives a 45-pixel widget, still painted
  // at 44.5.
  const int cote = static_cast<int>(std::ceil(_size));
  return {cote, cote};
}

void OrvaneMark::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  MarkPainter::paint(painter, _size, PaletteOrvane::courante().accent);
}
