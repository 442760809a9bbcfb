/*
 * Paints an account form's button entirely by hand, from its style, its state and the current
 * panel colours. Setters only change state and ask for a repaint; paintEvent then draws the frame,
 * the focus ring and either the spinner or the label. The rotation animation acts as the spinner's
 * clock: each new value triggers a repaint that reads the angle.
 */
#include "auth_button.h"

#include <QFontMetricsF>
#include <QPainter>

#include <app/apparence/controles/panel_colours.h>
#include <app/apparence/icones.h>
#include <app/apparence/polices.h>

AuthButton::AuthButton(const QString& libelle, std::function<void()> action, Style style, QWidget* parent)
    : QAbstractButton(parent), _style(style) {
  setText(libelle);
  setFont(Polices::texte(14, QFont::DemiBold));
  setCursor(Qt::PointingHandCursor);
  // Makes Qt repaint when the pointer enters or leaves, which the hover colours in paintEvent
  // depend on.
  setAttribute(Qt::WA_Hover);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  // An empty function is not connected, because calling it would throw.
  if (action) connect(this, &QAbstractButton::clicked, this, [action = std::move(action)] { action(); });
  _rotation.setStartValue(0.0);
  _rotation.setEndValue(360.0);
  _rotation.setDuration(900);
  // A loop count of -1 repeats the 900 ms turn until stop() is called.
  _rotation.setLoopCount(-1);
  connect(&_rotation, &QVariantAnimation::valueChanged, this, [this] { update(); });
}

void AuthButton::setOccupe(bool occupe) {
  _occupe = occupe;
  // Leaving the busy state enables the button in any case, so a caller that wants it disabled for
  // another reason must do that afterwards.
  setEnabled(!occupe);
  if (occupe) {
    _rotation.start();
  } else {
    _rotation.stop();
  }
  update();
}

void AuthButton::setIcone(QString icone) {
  _icone = std::move(icone);
  update();
}

QSize AuthButton::sizeHint() const { return {200, 48}; }

void AuthButton::paintEvent(QPaintEvent*) {
  const PanelColours couleurs = PanelColours::current();
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // The half-pixel inset keeps the outline's stroke, centred on this rectangle, from being cut at
  // the widget's edge.
  const QRectF cadre = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  const bool plein = _style == Style::plein;
  // A busy button keeps its colour; a button disabled for another reason fades.
  const double opacite = isEnabled() || _occupe ? 1.0 : 0.45;
  if (plein) {
    QColor fond = couleurs.accent;
    if (isDown()) fond = fond.darker(112);
    else if (underMouse() && isEnabled()) fond = fond.lighter(108);
    painter.setPen(Qt::NoPen);
    painter.setBrush(withOpacity(fond, opacite));
  } else {
    // The two factors combine: a faded outline has opacity 0.7 × 0.45, about 0.32.
    painter.setPen(QPen(withOpacity(couleurs.accent, 0.7 * opacite), 1.2));
    painter.setBrush(underMouse() && isEnabled() ? withOpacity(couleurs.accent, 0.08) : QColor(Qt::transparent));
  }
  painter.drawRoundedRect(cadre, 12, 12);
  if (hasFocus()) {
    painter.setPen(QPen(withOpacity(plein ? QColor(Qt::white) : couleurs.accent, 0.8), 1.5));
    painter.setBrush(Qt::NoBrush);
    // Inset by 3 with the radius cut from 12 to 9, so the ring's corners stay concentric with the
    // frame's.
    painter.drawRoundedRect(cadre.adjusted(3, 3, -3, -3), 9, 9);
  }

  // The spinner replaces both icon and label, hence the early return. It is white on a filled
  // button and takes the accent on an outlined one.
  if (_occupe) {
    const double cote = 20;
    const QRectF cercle(width() / 2.0 - cote / 2, height() / 2.0 - cote / 2, cote, cote);
    QPen trait(plein ? QColor(Qt::white) : couleurs.accent, 2.2);
    trait.setCapStyle(Qt::RoundCap);
    painter.setPen(trait);
    painter.setBrush(Qt::NoBrush);
    // drawArc counts in sixteenths of a degree, counter-clockwise, so the minus sign turns the arc
    // clockwise. At 90 degrees the start is -1440; the length stays at three quarters of a circle.
    const int debut = static_cast<int>(-_rotation.currentValue().toDouble() * 16);
    painter.drawArc(cercle, debut, 270 * 16);
    return;
  }
  const QColor encre = withOpacity(plein ? QColor(Qt::white) : couleurs.accent, opacite);
  painter.setPen(encre);
  if (_icone.isEmpty()) {
    painter.setFont(font());
    painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, text());
    return;
  }
  // The icon and the label centred together.
  constexpr double kIcone = 18;
  constexpr double kEcart = 8;
  // With a width of 200 and a label 60 wide, the group measures 18 + 8 + 60 = 86, so the icon
  // starts at 57 and the label at 83.
  const double largeur = kIcone + kEcart + QFontMetricsF(font()).horizontalAdvance(text());
  const double x = (width() - largeur) / 2;
  painter.setFont(Icones::police(kIcone));
  // An unknown icon name gives an empty text: nothing is drawn, but its space stays reserved.
  painter.drawText(QRectF(x, 0, kIcone, height()), Qt::AlignCenter, Icones::texte(Icones::code(_icone)));
  painter.setFont(font());
  // The extra pixel keeps rounding from clipping the end of the label.
  painter.drawText(QRectF(x + kIcone + kEcart, 0, largeur - kIcone - kEcart + 1, height()),
                   Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text());
}
