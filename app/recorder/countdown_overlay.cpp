/*
 * Draws a dark veil with a title, a number and a line of advice stacked as one vertically centred
 * block. Each new number restarts an animation whose value scales the digits alone, leaving the
 * layout around them still.
 */
#include "countdown_overlay.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

#include <app/apparence/polices.h>
#include "recorder_widgets.h"

CountdownOverlay::CountdownOverlay(QWidget* parent) : QWidget(parent) {
  _grow.setDuration(280);
  _grow.setEasingCurve(QEasingCurve::OutCubic);
  _grow.setStartValue(0.6);
  _grow.setEndValue(1.0);
  connect(&_grow, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
    _scale = value.toDouble();
    update();
  });
}

void CountdownOverlay::setSecondsLeft(int seconds) {
  // Repeating the same number does not restart the growth. The count begins at 0, so a first call
  // with 0 changes nothing.
  if (seconds == _seconds) return;
  _seconds = seconds;
  // Set by hand so that no repaint can show the new number at the old scale.
  _scale = 0.6;
  _grow.stop();
  _grow.start();
  update();
}

void CountdownOverlay::mousePressEvent(QMouseEvent* event) {
  // What lies under the veil cannot be pressed.
  event->accept();
}

void CountdownOverlay::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::TextAntialiasing);
  painter.fillRect(rect(), QColor(0, 0, 0, qRound(255 * 0.82)));

  const QFont title = Polices::texte(13, QFont::DemiBold, 4);
  const QFont digits = Polices::texte(120, QFont::Thin);
  const QFont advice = Polices::texte(13);
  const double titleHeight = QFontMetricsF(title).height();
  const double adviceHeight = QFontMetricsF(advice).height();
  // The gaps are kept between the digits as drawn: large thin digits reach well outside, or stay
  // well inside, the line height their font reports.
  const QFontMetricsF digitMeasures(digits);
  const QString number = QString::number(_seconds);
  // Measured over all ten digits, not the current number, so the lines above and below stay put as
  // the count changes.
  const QRectF glyphs = digitMeasures.tightBoundingRect(QStringLiteral("0123456789"));
  const double total = titleHeight + 20 + glyphs.height() + 12 + adviceHeight;
  // A block taller than the widget starts at the top edge instead of above it.
  double y = std::max(0.0, (height() - total) / 2);

  painter.setFont(title);
  painter.setPen(QColor(255, 255, 255, 220));
  painter.drawText(QRectF(0, y, width(), titleHeight), Qt::AlignCenter, kTitle);
  y += titleHeight + 20;

  // The top is measured from the baseline and is negative above it: with a top of -90 the baseline
  // lies 90 below y.
  const double baseline = y - glyphs.top();
  const QPointF centre(width() / 2.0, y + glyphs.height() / 2);
  painter.save();
  // Moving the centre to the origin and back makes the digits grow about their own middle; the
  // restore keeps the advice unscaled.
  painter.translate(centre);
  painter.scale(_scale, _scale);
  painter.translate(-centre);
  painter.setFont(digits);
  painter.setPen(Qt::white);
  painter.drawText(QPointF((width() - digitMeasures.horizontalAdvance(number)) / 2, baseline), number);
  painter.restore();
  y += glyphs.height() + 12;

  painter.setFont(advice);
  painter.setPen(RecorderColours::faint());
  painter.drawText(QRectF(0, y, width(), adviceHeight), Qt::AlignCenter, kAdvice);
}
