/*
 * One fraction, 0 for off and 1 for on, drives the painting: the colours, the handle's size and
 * its place all follow it. A click leaves the value alone and only emits its opposite; the owner
 * answers through setValue and setPending, and both send the fraction towards its new target. A
 * timer runs only while a value is pending and turns the mark drawn on the handle.
 */
#include "toggle_switch.h"

#include <QPainter>

#include "panel_colours.h"

namespace {

constexpr int kHeight = 26;
constexpr int kWidth = 42;

}  // namespace

ToggleSwitch::ToggleSwitch(bool value, QWidget* parent)
    : QAbstractButton(parent), _value(value), _position(*this, value) {
  setFixedSize(kWidth, kHeight);
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::StrongFocus);
  connect(this, &QAbstractButton::clicked, this, [this] { emit toggledTo(!_value); });
  _tour.setInterval(40);
  connect(&_tour, &QTimer::timeout, this, [this] {
    // 24 degrees every 40 ms make a full turn in 15 ticks, or 600 ms; the modulo keeps the angle
    // under 360.
    _angle = (_angle + 24) % 360;
    update();
  });
}

void ToggleSwitch::setValue(bool value) {
  if (value == _value) return;
  _value = value;
  // The target is the value, flipped while pending, the same rule setPending applies.
  _position.animateTo(_pending ? !value : value);
}

void ToggleSwitch::setPending(bool pending) {
  if (pending == _pending) return;
  _pending = pending;
  _position.animateTo(pending ? !_value : _value);
  if (pending) {
    _tour.start();
  } else {
    _tour.stop();
  }
  update();
}

QSize ToggleSwitch::sizeHint() const { return {kWidth, kHeight}; }

bool ToggleSwitch::hitButton(const QPoint& pos) const { return rect().contains(pos); }

void ToggleSwitch::paintEvent(QPaintEvent*) {
  const PanelColours colours = PanelColours::current();
  const double position = _position.value();
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  if (!isEnabled()) painter.setOpacity(0.38);

  const QRectF piste = QRectF(rect()).adjusted(1, 1, -1, -1);
  const double rayon = piste.height() / 2;
  const QColor pisteEteinte = colours.pageBackground;
  painter.setPen(QPen(blend(colours.hintText, colours.accent, position), 1.5));
  // A pending value is lighter than a value that holds.
  const QColor remplie = blend(pisteEteinte, colours.accent, position);
  painter.setBrush(_pending ? blend(pisteEteinte, remplie, 0.55) : remplie);
  painter.drawRoundedRect(piste, rayon, rayon);

  // The handle grows and turns white as the switch turns on.
  const double diametre = 12 + 6 * position;
  // In the 42 by 26 widget the track is 40 by 24 with a radius of 12, so the centre travels from x
  // = 13 to x = 29.
  const double gauche = piste.left() + rayon;
  const double droite = piste.right() - rayon;
  const QPointF centre(gauche + (droite - gauche) * position, piste.center().y());
  painter.setPen(Qt::NoPen);
  painter.setBrush(blend(colours.hintText, Qt::white, position));
  painter.drawEllipse(centre, diametre / 2, diametre / 2);
  if (_pending) {
    // A quarter-open ring turning on the handle.
    painter.setPen(QPen(position > 0.5 ? colours.accent : Qt::white, 2, Qt::SolidLine, Qt::RoundCap));
    painter.setBrush(Qt::NoBrush);
    const double r = diametre / 2 - 3.5;
    // Qt counts arcs in sixteenths of a degree, anticlockwise when positive, hence the factor 16
    // and the minus sign that turns the ring clockwise.
    painter.drawArc(QRectF(centre.x() - r, centre.y() - r, 2 * r, 2 * r), -_angle * 16, 270 * 16);
  }
  if (hasFocus()) {
    painter.setPen(QPen(withOpacity(colours.accent, 0.6), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), rayon + 1, rayon + 1);
  }
}
