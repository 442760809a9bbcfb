/*
 * Paints the cards and dividers, reading the theme's colours at each painting. A Panel puts its
 * widgets in one column, whose margins keep them off the border; its accent changes nothing but
 * that border.
 */
#include "panel.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "panel_colours.h"

Panel::Panel(std::optional<QColor> accent, QWidget* parent)
    : QWidget(parent), _content(new QVBoxLayout(this)), _accent(accent) {
  _content->setContentsMargins(16, 14, 16, 14);
  _content->setSpacing(0);
}

void Panel::addWidget(QWidget* widget) { _content->addWidget(widget); }

void Panel::setAccent(std::optional<QColor> accent) {
  _accent = accent;
  // The border's thickness does not depend on the accent, so a repaint is enough, without a new
  // layout.
  update();
}

QColor Panel::borderColour() const {
  return _accent ? withOpacity(*_accent, 0.30) : PanelColours::current().lines;
}

void Panel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // The border lies inside the card's bounds.
  const QRectF carte = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  painter.setPen(QPen(borderColour(), 1));
  painter.setBrush(PanelColours::current().cardSurface);
  painter.drawRoundedRect(carte, 14, 14);
}

PanelDivider::PanelDivider(QWidget* parent) : QWidget(parent) {
  setFixedHeight(15);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void PanelDivider::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // Row 7 is the middle of the 15: seven pixels stay free above the line and seven below.
  painter.fillRect(QRect(0, 7, width(), 1), PanelColours::current().lines);
}
