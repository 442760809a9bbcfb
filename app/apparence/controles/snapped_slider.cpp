/*
 * Draws a track with a handle and turns mouse and key input into requested values. Pointer
 * positions and arrow steps are snapped, then _ask emits moved if the result differs from _value.
 * Input leaves _value alone: the handle moves only when the owner calls setValue, which emits
 * nothing itself.
 */
#include "snapped_slider.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "panel_colours.h"

namespace {

constexpr double kHandle = 16;
constexpr double kTrack = 3;

}  // namespace

SnappedSlider::SnappedSlider(double value, double minimum, double maximum, int divisions, QWidget* parent)
    : QWidget(parent), _value(value), _minimum(minimum), _maximum(maximum), _divisions(divisions) {
  setFocusPolicy(Qt::StrongFocus);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setCursor(Qt::PointingHandCursor);
}

// The value is stored as given, neither snapped nor clamped; _fraction clamps it for drawing.
void SnappedSlider::setValue(double value) {
  if (value == _value) return;
  _value = value;
  update();
}

// The current value is kept even when it falls outside the new range; the handle then stands at
// the nearer end.
void SnappedSlider::setRange(double minimum, double maximum, int divisions) {
  _minimum = minimum;
  _maximum = maximum;
  _divisions = divisions;
  update();
}

QSize SnappedSlider::sizeHint() const { return {160, 28}; }

QSize SnappedSlider::minimumSizeHint() const { return {static_cast<int>(kHandle) * 2, 28}; }

double SnappedSlider::_snap(double value) const {
  const double etendue = _maximum - _minimum;
  // Avoids a division by zero on an empty range; written as a negation, the test also catches NaN.
  if (!(etendue > 0)) return _minimum;
  double t = std::clamp((value - _minimum) / etendue, 0.0, 1.0);
  // With a range of 0 to 10 and 4 divisions, 6 gives t = 0.6, then 2.4 rounded to 2, so the result
  // is 5.
  if (_divisions > 0) t = std::round(t * _divisions) / _divisions;
  return _minimum + t * etendue;
}

double SnappedSlider::_fraction() const {
  const double etendue = _maximum - _minimum;
  return etendue > 0 ? std::clamp((_value - _minimum) / etendue, 0.0, 1.0) : 0.0;
}

double SnappedSlider::valueAt(double x) const {
  // The handle's centre travels from 8 to width - 8: at a width of 176, x = 48 gives t = 0.25. The
  // minimum of 1 protects the division when the widget is no wider than the handle.
  const double course = std::max(1.0, width() - kHandle);
  const double t = std::clamp((x - kHandle / 2) / course, 0.0, 1.0);
  return _snap(_minimum + t * (_maximum - _minimum));
}

void SnappedSlider::_ask(double value) {
  // Keeps a drag within one division from repeating a value the owner has already set.
  if (value != _value) emit moved(value);
}

void SnappedSlider::paintEvent(QPaintEvent*) {
  const PanelColours colours = PanelColours::current();
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  if (!isEnabled()) painter.setOpacity(0.38);
  const double milieu = height() / 2.0;
  const double debut = kHandle / 2;
  const double fin = width() - kHandle / 2;
  // The inverse of the mapping in valueAt; the two must agree for the handle to stand under the
  // pointer.
  const double x = debut + (fin - debut) * _fraction();
  painter.setPen(Qt::NoPen);
  painter.setBrush(colours.lines);
  painter.drawRoundedRect(QRectF(debut, milieu - kTrack / 2, fin - debut, kTrack), kTrack / 2, kTrack / 2);
  painter.setBrush(colours.accent);
  painter.drawRoundedRect(QRectF(debut, milieu - kTrack / 2, x - debut, kTrack), kTrack / 2, kTrack / 2);
  // A faint ring keeps the white handle visible on a white card.
  painter.setPen(QPen(QColor(0, 0, 0, 40), 1));
  painter.setBrush(Qt::white);
  painter.drawEllipse(QPointF(x, milieu), kHandle / 2, kHandle / 2);
  if (hasFocus()) {
    painter.setPen(QPen(withOpacity(colours.accent, 0.7), 1.5));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(QPointF(x, milieu), kHandle / 2 + 2, kHandle / 2 + 2);
  }
}

void SnappedSlider::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    event->ignore();
    return;
  }
  _dragging = true;
  _ask(valueAt(event->position().x()));
}

void SnappedSlider::mouseMoveEvent(QMouseEvent* event) {
  if (_dragging) _ask(valueAt(event->position().x()));
}

void SnappedSlider::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) _dragging = false;
}

void SnappedSlider::keyPressEvent(QKeyEvent* event) {
  // Without divisions, an arrow key moves by a hundredth of the range.
  const double pas = (_maximum - _minimum) / (_divisions > 0 ? _divisions : 100);
  switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Down:
      // Snapping also holds the result within the range and brings a value that lies between
      // divisions back onto one.
      _ask(_snap(_value - pas));
      break;
    case Qt::Key_Right:
    case Qt::Key_Up:
      _ask(_snap(_value + pas));
      break;
    case Qt::Key_Home:
      _ask(_minimum);
      break;
    case Qt::Key_End:
      _ask(_snap(_maximum));
      break;
    default:
      QWidget::keyPressEvent(event);
  }
}
