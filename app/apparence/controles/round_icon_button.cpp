/*
 * Paints the button from its state at that moment, the disc first and the glyph over it.
 */
#include "round_icon_button.h"

#include <QAbstractButton>
#include <QPainter>

#include "panel_colours.h"
#include <app/apparence/icones.h>

void paintRoundIconButton(QAbstractButton& button, bool keyboardFocus, const QColor& glyph, char32_t icon) {
  const PanelColours colours = PanelColours::current();
  QPainter painter(&button);
  painter.setRenderHint(QPainter::Antialiasing);
  // Focus alone draws no ring: the caller must also say that it came from the keyboard. The ring
  // brings the disc with it, even without hover.
  const bool ring = button.hasFocus() && keyboardFocus;
  if (button.underMouse() || button.isDown() || ring) {
    painter.setPen(ring ? QPen(colours.accent, 1.5) : QPen(Qt::NoPen));
    painter.setBrush(withOpacity(colours.lines, button.isDown() ? 0.9 : 0.6));
    painter.drawEllipse(QRectF(button.rect()).adjusted(1, 1, -1, -1));
  }
  painter.setPen(glyph);
  painter.setFont(Icones::police(22));
  painter.drawText(QRectF(button.rect()), Qt::AlignCenter, Icones::texte(icon));
}
