/*
 * Paints text in a colour asked of a function on each paint, in one of two modes: a single line,
 * cut with an ellipsis if asked, or lines wrapped in boxes of equal height once setWrapped gets a
 * positive factor. When wrapped, _wrappedHeight and paintEvent each lay out the text; their text,
 * font and options must stay alike, or the height reserved will not fit the lines drawn.
 */
#include "themed_text.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>
#include <cmath>

#include <app/apparence/polices.h>

QString frenchNoBreakSpaces(QString text) {
  // One character replaces another, so indexes stay valid. In "Prix : 5 %" the spaces before the
  // colon and the percent sign change, while the one before 5 can still break.
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (text[i] != u' ') continue;
    const bool before = i + 1 < text.size() && QStringView(u":;?!%»").contains(text[i + 1]);
    const bool after = i > 0 && text[i - 1] == u'«';
    if (before || after) text[i] = QChar::Nbsp;
  }
  return text;
}

ThemedText::ThemedText(QString text, QFont font, Colour colour, QWidget* parent)
    : QWidget(parent), _text(std::move(text)), _colour(std::move(colour)) {
  setFont(font);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void ThemedText::setText(QString text) {
  if (text == _text) return;
  _text = std::move(text);
  updateGeometry();
  update();
}

void ThemedText::setColour(Colour colour) {
  _colour = std::move(colour);
  update();
}

void ThemedText::setElided(bool elided) {
  _elided = elided;
  // Ignored lets a layout make the widget narrower than its text, which is what brings the
  // ellipsis in.
  if (elided) setSizePolicy(QSizePolicy::Ignored, sizePolicy().verticalPolicy());
  updateGeometry();
  update();
}

void ThemedText::setWrapped(double lineHeight) {
  // A factor of the font's pixel size: 1.5 with a 12 pixel font gives boxes of 18 pixels. Zero or
  // less returns to a single line.
  _lineHeight = lineHeight;
  QSizePolicy politique(QSizePolicy::Preferred, QSizePolicy::Preferred);
  politique.setHeightForWidth(lineHeight > 0);
  setSizePolicy(politique);
  updateGeometry();
  update();
}

void ThemedText::setAlignment(Qt::Alignment alignment) {
  _alignment = alignment;
  update();
}

double ThemedText::_pixels() const { return font().pointSizeF() / pointsDePixels(1.0); }

QString ThemedText::displayedText() const {
  if (!_elided) return _text;
  return QFontMetricsF(font()).elidedText(_text, Qt::ElideRight, width());
}

QSize ThemedText::sizeHint() const {
  const QFontMetricsF mesures(font());
  if (_lineHeight > 0) {
    // Wrapped text asks for at most 480 pixels of width, then for the height it needs at that
    // width.
    const double largeur = std::min(mesures.horizontalAdvance(_text), 480.0);
    return {static_cast<int>(std::ceil(largeur)), heightForWidth(static_cast<int>(std::ceil(largeur)))};
  }
  return {static_cast<int>(std::ceil(mesures.horizontalAdvance(_text))), static_cast<int>(std::ceil(mesures.height()))};
}

QSize ThemedText::minimumSizeHint() const {
  // A zero minimum width lets elided and wrapped text shrink; otherwise the full text is the
  // minimum.
  if (_elided || _lineHeight > 0) return {0, _lineHeight > 0 ? 0 : sizeHint().height()};
  return sizeHint();
}

double ThemedText::_wrappedHeight(double width) const {
  QTextLayout mise(frenchNoBreakSpaces(_text), font());
  QTextOption option(_alignment & Qt::AlignHorizontal_Mask);
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  mise.setTextOption(option);
  int lignes = 0;
  mise.beginLayout();
  for (QTextLine ligne = mise.createLine(); ligne.isValid(); ligne = mise.createLine()) {
    // Layouts can ask for the height at width 0; the line still gets one pixel to work with.
    ligne.setLineWidth(std::max(1.0, width));
    ++lignes;
  }
  mise.endLayout();
  // Empty text still takes the height of one line.
  return std::max(1, lignes) * _lineHeight * _pixels();
}

int ThemedText::heightForWidth(int width) const {
  if (_lineHeight <= 0) return sizeHint().height();
  return static_cast<int>(std::ceil(_wrappedHeight(width)));
}

void ThemedText::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::TextAntialiasing);
  painter.setPen(_colour());
  painter.setFont(font());
  if (_lineHeight <= 0) {
    painter.drawText(QRectF(rect()), static_cast<int>(_alignment) | Qt::TextSingleLine, displayedText());
    return;
  }
  // Each line sits in the middle of its own line box.
  const double boite = _lineHeight * _pixels();
  QTextLayout mise(frenchNoBreakSpaces(_text), font());
  QTextOption option(_alignment & Qt::AlignHorizontal_Mask);
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  mise.setTextOption(option);
  mise.beginLayout();
  double y = 0;
  for (QTextLine ligne = mise.createLine(); ligne.isValid(); ligne = mise.createLine()) {
    ligne.setLineWidth(width());
    ligne.setPosition(QPointF(0, y + (boite - ligne.height()) / 2));
    y += boite;
  }
  mise.endLayout();
  mise.draw(&painter, QPointF(0, 0));
}
