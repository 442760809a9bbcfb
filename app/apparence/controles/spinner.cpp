/*
 * Paints a faint ring and a brighter arc whose angle comes from an endless animation, one turn per
 * second. The animation runs only between the show and hide events, so a hidden spinner asks for
 * no repaints.
 */
#include "spinner.h"

#include <QPainter>

#include "panel_colours.h"
#include <app/apparence/theme_orvane.h>

Spinner::Spinner(int diameter, double stroke, QWidget* parent) : QWidget(parent), _diameter(diameter), _stroke(stroke) {
  setFixedSize(diameter, diameter);
  _turn.setStartValue(0.0);
  _turn.setEndValue(360.0);
  _turn.setDuration(1000);
  _turn.setLoopCount(-1);
  connect(&_turn, &QVariantAnimation::valueChanged, this, [this] { update(); });
}

void Spinner::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QColor accent = PaletteOrvane::courante().accent;
  const QRectF ring = QRectF(rect()).adjusted(_stroke, _stroke, -_stroke, -_stroke);
  painter.setPen(QPen(withOpacity(accent, 0.18), _stroke));
  painter.drawEllipse(ring);
  QPen arc(accent, _stroke);
  arc.setCapStyle(Qt::RoundCap);
  painter.setPen(arc);
  const double angle = _turn.currentValue().toDouble();
  // drawArc counts in sixteenths of a degree, counter-clockwise; the negative start makes the arc
  // turn clockwise. An angle of 90 gives -1440.
  painter.drawArc(ring, static_cast<int>(-angle * 16), 100 * 16);
}

void Spinner::showEvent(QShowEvent* event) {
  _turn.start();
  QWidget::showEvent(event);
}

void Spinner::hideEvent(QHideEvent* event) {
  _turn.stop();
  QWidget::hideEvent(event);
}
