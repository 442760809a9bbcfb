/*
 * Colours, icon glyphs, buttons and a progress bar for the recorder, with a helper that runs
 * coroutines nobody waits for. The widgets paint themselves: setters store a value and ask for a
 * repaint, and also for a new layout when the size may change. Colours are fetched inside
 * paintEvent, so after a palette change a repaint is enough.
 */
#include "recorder_widgets.h"

#include <QEnterEvent>
#include <QFocusEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QtDebug>
#include <algorithm>
#include <cmath>

#include <app/apparence/controles/panel_colours.h>
#include <app/apparence/icones.h>
#include <app/apparence/polices.h>
#include <app/apparence/theme_orvane.h>

QColor RecorderColours::accent() { return PaletteOrvane::courante().accent; }
QColor RecorderColours::error() { return PaletteOrvane::courante().erreur; }
QColor RecorderColours::divider() { return PaletteOrvane::courante().separateur; }
// These two colours are fixed here, not taken from the palette: a darker tone when themeClair()
// holds, a brighter one otherwise. The leading FF is full opacity.
QColor RecorderColours::warning() { return QColor::fromRgba(themeClair() ? 0xFFD97800 : 0xFFFF9F0A); }
QColor RecorderColours::success() { return QColor::fromRgba(themeClair() ? 0xFF1E9E3A : 0xFF32D74B); }
QColor RecorderColours::text() { return PaletteOrvane::courante().texte; }
QColor RecorderColours::secondary() { return PanelColours::current().labelText; }
QColor RecorderColours::faint() { return PanelColours::current().hintText; }
QColor RecorderColours::surface() { return PaletteOrvane::courante().surface; }
QColor RecorderColours::page() { return PaletteOrvane::courante().fond; }

namespace {

// The task is taken by value so that it lives in this coroutine's frame until it ends. `what` is
// only a pointer read after the wait, so it must stay valid that long, as a string literal does.
QCoro::Task<> guarded(QCoro::Task<> task, const char* what) {
  try {
    co_await std::move(task);
  } catch (const std::exception& error) {
    qWarning("%s: %s", what, error.what());
  } catch (...) {
    qWarning("%s: failed", what);
  }
}

}  // namespace

// Dropping the returned task does not cancel it: QCoro lets the coroutine run to its end. Whatever
// the task uses must therefore live until then.
void runDetached(QCoro::Task<> task, const char* what) { guarded(std::move(task), what); }

ThemedText* makeGlyph(char32_t icon, double pixels, ThemedText::Colour colour, QWidget* parent) {
  auto* glyph = new ThemedText(Icones::texte(icon), Icones::police(pixels), std::move(colour), parent);
  // Rounded up so that a fractional size still fits: 14.5 gives a side of 15.
  const int side = static_cast<int>(std::ceil(pixels));
  glyph->setFixedSize(side, side);
  glyph->setAlignment(Qt::AlignCenter);
  return glyph;
}

namespace {

// In pixels; the padding applies to each side of the content. A button without a label takes
// neither height, padding nor radius from here.
struct KindMetrics {
  double height;
  double padding;
  double radius;
};

KindMetrics metricsOf(RecorderButton::Kind kind) {
  switch (kind) {
    case RecorderButton::Kind::text:
      return {32, 10, 8};
    case RecorderButton::Kind::outlined:
      return {34, 14, 9};
    case RecorderButton::Kind::filled:
      return {40, 18, 10};
  }
  // Reached only by a value outside the enum; it gets the text button's measures.
  return {32, 10, 8};
}

constexpr double kIconGap = 6;

}  // namespace

// `colour` must hold a function: colour() and paintEvent call it without a test, and an empty
// std::function throws. The border colour, by contrast, may stay empty.
RecorderButton::RecorderButton(Kind kind, QString label, char32_t icon, Colour colour, QWidget* parent)
    : QAbstractButton(parent), _kind(kind), _icon(icon), _colour(std::move(colour)) {
  setText(std::move(label));
  setFont(Polices::texte(13, QFont::DemiBold));
  setFocusPolicy(Qt::StrongFocus);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  _updateCursor();
}

QColor RecorderButton::borderColour() const { return _border ? _border() : RecorderColours::divider(); }

void RecorderButton::setLabel(const QString& label) {
  if (label == text()) return;
  setText(label);
  updateGeometry();
}

void RecorderButton::setIconCode(char32_t icon) {
  if (icon == _icon) return;
  _icon = icon;
  // Going to or from 0, which means no icon, changes the width of a labelled button.
  updateGeometry();
  update();
}

void RecorderButton::setColour(Colour colour) {
  _colour = std::move(colour);
  update();
}

void RecorderButton::setBorderColour(Colour colour) {
  _border = std::move(colour);
  update();
}

void RecorderButton::setIconPixels(double pixels) {
  _iconPixels = pixels;
  updateGeometry();
  update();
}

QSize RecorderButton::sizeHint() const {
  const KindMetrics metrics = metricsOf(_kind);
  // With the default 16 pixel icon the side is 28, whatever the kind.
  if (text().isEmpty()) {
    const int side = static_cast<int>(std::ceil(_iconPixels + 12));
    return {side, side};
  }
  // A filled button with an icon and a label 50 wide asks for 50 + 2 × 18 + 16 + 6 = 108 by 40.
  double width = QFontMetricsF(font()).horizontalAdvance(text()) + 2 * metrics.padding;
  if (_icon != 0) width += _iconPixels + kIconGap;
  return {static_cast<int>(std::ceil(width)), static_cast<int>(metrics.height)};
}

// Equal to the hint, so a layout does not squeeze the label.
QSize RecorderButton::minimumSizeHint() const { return sizeHint(); }

void RecorderButton::paintEvent(QPaintEvent*) {
  const KindMetrics metrics = metricsOf(_kind);
  const QColor colour = _colour();
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::TextAntialiasing);
  // Set before any drawing, so it fades background, icon and label alike.
  if (!isEnabled()) painter.setOpacity(0.4);

  // The half pixel inset centres a 1 pixel outline on whole pixels and keeps it inside the widget.
  const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  // Half the height turns the square of an icon button into a disc.
  const double radius = text().isEmpty() ? box.height() / 2 : metrics.radius;
  const bool pressed = isDown() && isEnabled();
  QColor ink = colour;
  switch (_kind) {
    case Kind::text:
      if ((_hovered || pressed) && isEnabled()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(withOpacity(colour, pressed ? 0.16 : 0.09));
        painter.drawRoundedRect(box, radius, radius);
      }
      break;
    case Kind::outlined:
      painter.setPen(QPen(borderColour(), 1));
      painter.setBrush((_hovered || pressed) && isEnabled() ? withOpacity(colour, pressed ? 0.12 : 0.06)
                                                            : QColor(Qt::transparent));
      painter.drawRoundedRect(box, radius, radius);
      break;
    case Kind::filled:
      painter.setPen(Qt::NoPen);
      // QColor::lighter darkens below 100, so 95 is slightly darker when pressed and 110 brighter
      // under the pointer.
      painter.setBrush((_hovered || pressed) && isEnabled() ? colour.lighter(pressed ? 95 : 110) : colour);
      painter.drawRoundedRect(box, radius, radius);
      ink = Qt::white;
      break;
  }
  // Both tests are needed: _keyboardFocus keeps its value after the focus has left.
  if (hasFocus() && _keyboardFocus) {
    painter.setPen(QPen(withOpacity(RecorderColours::accent(), 0.7), 1.5));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(box.adjusted(1, 1, -1, -1), radius - 1, radius - 1);
  }

  const QFontMetricsF measures(font());
  const double labelWidth = text().isEmpty() ? 0 : measures.horizontalAdvance(text());
  const double iconWidth = _icon != 0 ? _iconPixels : 0;
  const double gap = (_icon != 0 && !text().isEmpty()) ? kIconGap : 0;
  // Centres icon, gap and label as one block. In the 108 wide example the block takes 72, so x
  // starts at 18, the filled padding.
  double x = (width() - (iconWidth + gap + labelWidth)) / 2;
  painter.setPen(ink);
  if (_icon != 0) {
    painter.setFont(Icones::police(_iconPixels));
    painter.drawText(QRectF(x, (height() - _iconPixels) / 2, _iconPixels, _iconPixels), Qt::AlignCenter,
                     Icones::texte(_icon));
    x += iconWidth + gap;
  }
  if (!text().isEmpty()) {
    // The icon font is still set if an icon was drawn, so the label's own font is put back.
    painter.setFont(font());
    painter.drawText(QRectF(x, 0, labelWidth + 1, height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     text());
  }
}

void RecorderButton::changeEvent(QEvent* event) {
  if (event->type() == QEvent::EnabledChange) _updateCursor();
  QAbstractButton::changeEvent(event);
}

void RecorderButton::enterEvent(QEnterEvent* event) {
  _hovered = true;
  update();
  QAbstractButton::enterEvent(event);
}

void RecorderButton::leaveEvent(QEvent* event) {
  _hovered = false;
  update();
  QAbstractButton::leaveEvent(event);
}

void RecorderButton::focusInEvent(QFocusEvent* event) {
  // Focus gained another way, such as by a click, clears the flag. It is set before the base
  // handler, which asks for the repaint.
  _keyboardFocus = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason;
  QAbstractButton::focusInEvent(event);
}

void RecorderButton::_updateCursor() { setCursor(isEnabled() ? Qt::PointingHandCursor : Qt::ArrowCursor); }

ProgressLine::ProgressLine(QWidget* parent) : QWidget(parent) {
  setFixedHeight(5);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void ProgressLine::setFraction(double fraction) {
  // std::clamp would let NaN through, hence the test first. -0.2 becomes 0 and 1.3 becomes 1, but
  // infinity becomes 0.
  fraction = std::isfinite(fraction) ? std::clamp(fraction, 0.0, 1.0) : 0.0;
  if (fraction == _fraction) return;
  _fraction = fraction;
  update();
}

void ProgressLine::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  const QRectF track(0, 0, width(), height());
  painter.setBrush(RecorderColours::divider());
  painter.drawRoundedRect(track, 2.5, 2.5);
  if (_fraction <= 0) return;
  painter.setBrush(RecorderColours::accent());
  // The fill is at least as wide as it is high, so its round ends keep their shape: 1 % of a 200
  // pixel track is 2, drawn as 5.
  painter.drawRoundedRect(QRectF(0, 0, std::max(track.height(), track.width() * _fraction), track.height()), 2.5, 2.5);
}
