/*
 * Paints a round button from a single number, _shape, which an animation moves between 0 (disc)
 * and 1 (square) when the recording state changes. Clicks go through the stored action, whose
 * presence also decides whether the button is enabled, which cursor it has and how opaque it is.
 */
#include "app/record_button.h"

#include <QFocusEvent>
#include <QPainter>
#include <QRadialGradient>
#include <algorithm>
#include <cmath>

#include "app/controles/panel_colours.h"
#include "app/recorder_widgets.h"
#include "app/theme_orvane.h"

namespace {

// A disc of `radius` blurred as a box shadow of `blur` is: a Gaussian edge of sigma ≈ blur / √3.
void paintSoftDisc(QPainter& painter, QPointF centre, double radius, double blur, const QColor& colour) {
  const double sigma = blur * 0.57735 + 0.5;
  const double reach = radius + 3 * sigma;
  QRadialGradient gradient(centre, reach);
  constexpr int kStops = 24;
  for (int stop = 0; stop <= kStops; ++stop) {
    const double t = static_cast<double>(stop) / kStops;
    const double distance = t * reach;
    // Half the colour's alpha falls exactly at `radius`, where erfc(0) is 1; at `reach`, three
    // sigmas further out, about 0.1 % is left, so the disc ends without a visible edge.
    const double coverage = 0.5 * std::erfc((distance - radius) / (sigma * std::sqrt(2.0)));
    QColor shade = colour;
    shade.setAlphaF(colour.alphaF() * std::clamp(coverage, 0.0, 1.0));
    gradient.setColorAt(t, shade);
  }
  painter.setPen(Qt::NoPen);
  painter.setBrush(gradient);
  painter.drawEllipse(centre, reach, reach);
}

}  // namespace

RecordButton::RecordButton(QWidget* parent) : QAbstractButton(parent) {
  setFixedSize(sizeHint());
  setFocusPolicy(Qt::StrongFocus);
  setAttribute(Qt::WA_TranslucentBackground);
  _morph.setDuration(180);
  _morph.setEasingCurve(QEasingCurve::OutCubic);
  connect(&_morph, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
    _shape = value.toDouble();
    update();
  });
  // The action is looked up at each click, so setAction can change it without connecting again.
  connect(this, &QAbstractButton::clicked, this, [this] {
    if (_action) _action();
  });
  // Set here because setRecording(false) returns early on a new button.
  setToolTip(kStartTip);
  setAction(nullptr);
}

void RecordButton::setRecording(bool recording) {
  if (recording == _recording) return;
  _recording = recording;
  setToolTip(recording ? kStopTip : kStartTip);
  _morph.stop();
  // Starting from the present shape avoids a jump when the state flips midway: stopped at 0.4, it
  // goes back from 0.4 to 0.
  _morph.setStartValue(_shape);
  _morph.setEndValue(recording ? 1.0 : 0.0);
  _morph.start();
}

void RecordButton::setAction(std::function<void()> action) {
  _action = std::move(action);
  const bool active = static_cast<bool>(_action);
  setEnabled(active);
  setCursor(active ? Qt::PointingHandCursor : Qt::ArrowCursor);
  update();
}

void RecordButton::focusInEvent(QFocusEvent* event) {
  // Focus gained by a click leaves this false, so the focus ring is kept for Tab and Shift+Tab.
  _keyboardFocus = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason;
  QAbstractButton::focusInEvent(event);
}

bool RecordButton::hitButton(const QPoint& pos) const {
  // Going through QRectF gives the true middle, (68, 68) in the 136-pixel square. A press at (102,
  // 68) is 34 away and counts; one at (103, 68) does not.
  const QPointF centre = QRectF(rect()).center();
  const double dx = pos.x() - centre.x();
  const double dy = pos.y() - centre.y();
  return dx * dx + dy * dy <= (kDiameter / 2.0) * (kDiameter / 2.0);
}

void RecordButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  if (!_action) painter.setOpacity(0.4);
  const QPointF centre = QRectF(rect()).center();
  const double ring = kDiameter / 2.0;
  const QColor red = RecorderColours::error();

  paintSoftDisc(painter, centre + QPointF(0, 6), ring + 2, 24, QColor(0, 0, 0, themeClair() ? 46 : 140));
  if (_recording) {
    QColor glow = red;
    glow.setAlphaF(0.35);
    paintSoftDisc(painter, centre, ring + 2, 22, glow);
  }

  painter.setPen(QPen(RecorderColours::divider(), 2));
  painter.setBrush(RecorderColours::surface());
  // The 2-pixel pen straddles its path, so a radius of 33 puts the outer edge at 34, half of
  // kDiameter.
  painter.drawEllipse(centre, ring - 1, ring - 1);

  // At 0 the side is 52 and the corner radius 26, a full circle; at 0.5 they are 38 and 15.5; at
  // 1, 24 and 5.
  const double side = 52 + (24 - 52) * _shape;
  const double radius = 26 + (5 - 26) * _shape;
  painter.setPen(Qt::NoPen);
  painter.setBrush(isDown() && _action ? red.darker(115) : red);
  painter.drawRoundedRect(QRectF(centre.x() - side / 2, centre.y() - side / 2, side, side), radius, radius);

  // hasFocus is needed too, as _keyboardFocus is not cleared when focus leaves.
  if (hasFocus() && _keyboardFocus) {
    painter.setPen(QPen(withOpacity(RecorderColours::accent(), 0.8), 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(centre, ring + 3, ring + 3);
  }
}
