#include "controles/toggle_switch.h"

#include <QPainter>

#include "controles/panel_colours.h"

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
}

void ToggleSwitch::setValue(bool value) {
  if (value == _value) return;
  _value = value;
  _position.animateTo(value);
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
  painter.setBrush(blend(pisteEteinte, colours.accent, position));
  painter.drawRoundedRect(piste, rayon, rayon);

  // The handle grows and turns white as the switch turns on.
  const double diametre = 12 + 6 * position;
  const double gauche = piste.left() + rayon;
  const double droite = piste.right() - rayon;
  const QPointF centre(gauche + (droite - gauche) * position, piste.center().y());
  painter.setPen(Qt::NoPen);
  painter.setBrush(blend(colours.hintText, Qt::white, position));
  painter.drawEllipse(centre, diametre / 2, diametre / 2);
  if (hasFocus()) {
    painter.setPen(QPen(withOpacity(colours.accent, 0.6), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), rayon + 1, rayon + 1);
  }
}
