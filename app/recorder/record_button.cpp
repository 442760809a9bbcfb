#include "record_button.h"

#include <QApplication>
#include <QFocusEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QRegion>
#include <QStyleHints>
#include <QRadialGradient>
#include <algorithm>
#include <cmath>

#include <app/apparence/controles/panel_colours.h>
#include "recorder_widgets.h"
#include <app/apparence/theme_orvane.h>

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
    const double coverage = 0.5 * std::erfc((distance - radius) / (sigma * std::sqrt(2.0)));
    QColor shade = colour;
    shade.setAlphaF(colour.alphaF() * std::clamp(coverage, 0.0, 1.0));
    gradient.setColorAt(t, shade);
  }
  painter.setPen(Qt::NoPen);
  painter.setBrush(gradient);
  painter.drawEllipse(centre, reach, reach);
}

// The ring's widget is one pixel wider than the ring on each side, so that the round mask does not
// cut its smoothed edge.
constexpr int kRingBox = RecordButton::kDiameter + 2;
constexpr int kHaloBox = RecordButton::kDiameter + 2 * RecordButton::kMargin;

}  // namespace

// The shadow, the red glow and the keyboard focus ring around the record button, under it. It lets
// every click through to what lies below.
class RecordButtonHalo : public QWidget {
 public:
  RecordButtonHalo(const RecordButton& button, QWidget* parent) : QWidget(parent), _button(button) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus);
    setFixedSize(kHaloBox, kHaloBox);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!_button.hasAction()) painter.setOpacity(0.4);
    const QPointF centre = QRectF(rect()).center();
    const double ring = RecordButton::kDiameter / 2.0;
    paintSoftDisc(painter, centre + QPointF(0, 6), ring + 2, 24, QColor(0, 0, 0, themeClair() ? 46 : 140));
    if (_button.recording()) {
      QColor glow = RecorderColours::error();
      glow.setAlphaF(0.35);
      paintSoftDisc(painter, centre, ring + 2, 22, glow);
    }
    if (_button.showsFocusRing()) {
      painter.setPen(QPen(withOpacity(RecorderColours::accent(), 0.8), 2));
      painter.setBrush(Qt::NoBrush);
      painter.drawEllipse(centre, ring + 3, ring + 3);
    }
  }

 private:
  const RecordButton& _button;
};

RecordButton::RecordButton(QWidget* parent) : QAbstractButton(parent) {
  _halo = new RecordButtonHalo(*this, parent);  // owned by the parent, or by this button without one
  _halo->stackUnder(this);
  setFixedSize(kRingBox, kRingBox);
  setMask(QRegion(rect(), QRegion::Ellipse));
  setFocusPolicy(Qt::StrongFocus);
  setAttribute(Qt::WA_TranslucentBackground);
  _morph.setDuration(180);
  _morph.setEasingCurve(QEasingCurve::OutCubic);
  connect(&_morph, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
    _shape = value.toDouble();
    update();
  });
  connect(this, &QAbstractButton::clicked, this, [this] {
    if (_action) _action();
  });
  setToolTip(kStartTip);
  setAction(nullptr);
}

RecordButton::~RecordButton() {
  // The halo paints from this button: it goes with it.
  std::unique_ptr<RecordButtonHalo> halo(_halo.data());
}

const QWidget* RecordButton::halo() const { return _halo.data(); }

void RecordButton::raiseWithHalo() {
  if (_halo) _halo->raise();
  raise();
}

void RecordButton::_followWithHalo() {
  if (!_halo) return;
  constexpr int kOffset = (kHaloBox - kRingBox) / 2;
  _halo->move(pos() - QPoint(kOffset, kOffset));
  // A button without a parent has no page to paint its halo on.
  _halo->setVisible(!isHidden() && parentWidget() != nullptr);
}

void RecordButton::setVisible(bool visible) {
  QAbstractButton::setVisible(visible);
  _followWithHalo();
}

void RecordButton::moveEvent(QMoveEvent* event) {
  QAbstractButton::moveEvent(event);
  _followWithHalo();
}

bool RecordButton::event(QEvent* event) {
  const bool handled = QAbstractButton::event(event);
  if (event->type() == QEvent::ParentChange && _halo) {
    _halo->setParent(parentWidget());
    _halo->stackUnder(this);
    _followWithHalo();
  }
  return handled;
}

// A second press within the double-click time is the same press: it neither stops the take it
// started nor starts another.
void RecordButton::mousePressEvent(QMouseEvent* event) {
  const quint64 now = event->timestamp();
  const auto interval = static_cast<quint64>(QApplication::styleHints()->mouseDoubleClickInterval());
  if (event->button() == Qt::LeftButton && _lastPress && now >= *_lastPress && now - *_lastPress < interval) {
    event->accept();
    return;
  }
  if (event->button() == Qt::LeftButton) _lastPress = now;
  QAbstractButton::mousePressEvent(event);
}

void RecordButton::mouseDoubleClickEvent(QMouseEvent* event) { event->accept(); }

void RecordButton::setRecording(bool recording) {
  if (recording == _recording) return;
  _recording = recording;
  setToolTip(recording ? kStopTip : kStartTip);
  _morph.stop();
  _morph.setStartValue(_shape);
  _morph.setEndValue(recording ? 1.0 : 0.0);
  _morph.start();
  if (_halo) _halo->update();
}

void RecordButton::setAction(std::function<void()> action) {
  const bool wasActive = static_cast<bool>(_action);
  _action = std::move(action);
  const bool active = static_cast<bool>(_action);
  setEnabled(active);
  setCursor(active ? Qt::PointingHandCursor : Qt::ArrowCursor);
  if (wasActive && !active && isVisible()) {
    // A start or a stop is under way, and the plugin may hold the window's thread for it: the
    // dimmed button shows now, not once the answer has come.
    if (_halo) _halo->repaint();
    repaint();
    return;
  }
  update();
  if (_halo) _halo->update();
}

void RecordButton::focusInEvent(QFocusEvent* event) {
  _keyboardFocus = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason;
  QAbstractButton::focusInEvent(event);
  if (_halo) _halo->update();
}

void RecordButton::focusOutEvent(QFocusEvent* event) {
  QAbstractButton::focusOutEvent(event);
  if (_halo) _halo->update();
}

// The round mask already keeps the pointer to the ring.
bool RecordButton::hitButton(const QPoint& pos) const { return mask().contains(pos); }

void RecordButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  if (!_action) painter.setOpacity(0.4);
  const QPointF centre = QRectF(rect()).center();
  const double ring = kDiameter / 2.0;
  const QColor red = RecorderColours::error();

  painter.setPen(QPen(RecorderColours::divider(), 2));
  painter.setBrush(RecorderColours::surface());
  painter.drawEllipse(centre, ring - 1, ring - 1);

  const double side = 52 + (24 - 52) * _shape;
  const double radius = 26 + (5 - 26) * _shape;
  painter.setPen(Qt::NoPen);
  painter.setBrush(isDown() && _action ? red.darker(115) : red);
  painter.drawRoundedRect(QRectF(centre.x() - side / 2, centre.y() - side / 2, side, side), radius, radius);
}
