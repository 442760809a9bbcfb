/*
 * Draws a round button and opens the about sheet from it. A click starts the sheet's coroutine
 * with the button as context and nobody waits for the result, so the button stays usable. The way
 * focus arrives decides a flag that painting reads later to choose between the ring and the plain
 * outline.
 */
#include "bouton_aide.h"

#include <QFocusEvent>
#include <QPainter>

#include "a_propos.h"
#include <app/apparence/controles/panel_colours.h>
#include <app/apparence/icones.h>

BoutonAide::BoutonAide(QWidget* parent) : QAbstractButton(parent) {
  setObjectName(QStringLiteral("boutonAide"));
  // The size is fixed from sizeHint(), so a layout cannot stretch the disc into an ellipse.
  setFixedSize(sizeHint());
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::StrongFocus);
  setAttribute(Qt::WA_Hover);
  setToolTip(QStringLiteral("Aide et à propos"));
  setAccessibleName(QStringLiteral("Aide et informations sur l'application"));
  connect(this, &QAbstractButton::clicked, this, [this] { QCoro::connect(ouvrirAPropos(this), this, [] {}); });
}

QSize BoutonAide::sizeHint() const { return {42, 42}; }

void BoutonAide::paintEvent(QPaintEvent*) {
  const PanelColours couleurs = PanelColours::current();
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // Raised: a soft shadow a little below the disc.
  const QRectF disque = QRectF(rect()).adjusted(2, 1, -2, -3);
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(0, 0, 0, 40));
  painter.drawEllipse(disque.translated(0, 1.5).adjusted(-0.5, -0.5, 0.5, 0.5));
  painter.setBrush(couleurs.cardSurface);
  // Both conditions count: the flag keeps its last value after focus leaves, so hasFocus() must
  // confirm it.
  const bool anneau = hasFocus() && _focusClavier;
  painter.setPen(QPen(anneau ? couleurs.accent : couleurs.lines, anneau ? 1.5 : 1));
  painter.drawEllipse(disque);
  painter.setPen(underMouse() || isDown() ? couleurs.mainText : couleurs.labelText);
  painter.setFont(Icones::police(22));
  painter.drawText(disque, Qt::AlignCenter, Icones::texte(Icones::code(u"help_outline")));
}

void BoutonAide::focusInEvent(QFocusEvent* event) {
  _focusClavier = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason;
  QAbstractButton::focusInEvent(event);
}
