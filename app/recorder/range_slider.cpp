/*
 * Draws two handles on a track and turns drags into requests for a new pair of values. A press
 * picks the handle, then _dragTo emits moved; the stored values change only when the owner calls
 * setValues. Painting and dragging share xOf and valueAt, which convert between values and pixels.
 */
#include "range_slider.h"

#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include <app/apparence/controles/panel_colours.h>

namespace {

constexpr double kHandle = 16;
constexpr double kTrack = 4;

double finiteOrZero(double value) { return std::isfinite(value) ? value : 0.0; }

}  // namespace

RangeSlider::RangeSlider(QWidget* parent) : QWidget(parent) {
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setFixedHeight(36);
  setCursor(Qt::PointingHandCursor);
}

// The order matters, since each bound must be settled before the value it limits. With a maximum
// of 10, a lower of 8 and an upper of 5 become 5 and 5. NaN or an infinity counts as 0, even for
// the upper value.
void RangeSlider::setValues(double maximum, double lower, double upper) {
  _maximum = std::max(0.0, finiteOrZero(maximum));
  _upper = std::clamp(finiteOrZero(upper), 0.0, _maximum);
  _lower = std::clamp(finiteOrZero(lower), 0.0, _upper);
  update();
}

double RangeSlider::xOf(double value) const {
  const double fraction = _maximum > 0 ? std::clamp(value / _maximum, 0.0, 1.0) : 0.0;
  return kInset + (width() - 2 * kInset) * fraction;
}

double RangeSlider::valueAt(double x) const {
  const double course = width() - 2 * kInset;
  // Written as negations so that NaN is caught too. At a width of 240 the course is 216 pixels, so
  // x 120 gives half the maximum.
  if (!(course > 0) || !(_maximum > 0)) return 0;
  return std::clamp((x - kInset) / course, 0.0, 1.0) * _maximum;
}

void RangeSlider::paintEvent(QPaintEvent*) {
  const PanelColours colours = PanelColours::current();
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  if (!isEnabled()) painter.setOpacity(0.45);
  const double middle = height() / 2.0;
  const double start = kInset;
  const double end = width() - kInset;
  const double xLower = xOf(_lower);
  const double xUpper = xOf(_upper);
  painter.setPen(Qt::NoPen);
  painter.setBrush(colours.lines);
  painter.drawRoundedRect(QRectF(start, middle - kTrack / 2, end - start, kTrack), kTrack / 2, kTrack / 2);
  painter.setBrush(colours.accent);
  painter.drawRoundedRect(QRectF(xLower, middle - kTrack / 2, std::max(0.0, xUpper - xLower), kTrack), kTrack / 2,
                          kTrack / 2);
  // A faint ring keeps the white handles visible on a white card.
  painter.setPen(QPen(QColor(0, 0, 0, 50), 1));
  painter.setBrush(Qt::white);
  for (const double x : {xLower, xUpper}) painter.drawEllipse(QPointF(x, middle), kHandle / 2, kHandle / 2);
}

void RangeSlider::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !isEnabled()) {
    event->ignore();
    return;
  }
  const double x = event->position().x();
  const double toLower = std::abs(x - xOf(_lower));
  const double toUpper = std::abs(x - xOf(_upper));
  _pressX = x;
  if (toLower < toUpper) {
    _dragging = Handle::lower;
  } else if (toUpper < toLower) {
    _dragging = Handle::upper;
  } else if (x < xOf(_lower)) {
    _dragging = Handle::lower;
  } else if (x > xOf(_upper)) {
    _dragging = Handle::upper;
  } else {
    // On two handles that sit together: the first move tells which one is taken.
    _dragging = Handle::undecided;
    // Nothing is emitted yet. A press exactly midway between two separate handles also ends here.
    return;
  }
  _dragTo(x);
}

void RangeSlider::mouseMoveEvent(QMouseEvent* event) {
  if (_dragging == Handle::none) return;
  const double x = event->position().x();
  if (_dragging == Handle::undecided) {
    // A purely vertical move leaves the choice open.
    if (x == _pressX) return;
    _dragging = x < _pressX ? Handle::lower : Handle::upper;
  }
  _dragTo(x);
}

void RangeSlider::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) _dragging = Handle::none;
}

void RangeSlider::_dragTo(double x) {
  const double value = valueAt(x);
  double lower = _lower;
  double upper = _upper;
  // Held at the other handle: with the pair 2 and 6, dragging the lower one to 7 asks for 6 and 6.
  if (_dragging == Handle::lower) lower = std::min(value, _upper);
  if (_dragging == Handle::upper) upper = std::max(value, _lower);
  if (lower != _lower || upper != _upper) emit moved(lower, upper);
}
