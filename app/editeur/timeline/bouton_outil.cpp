/*
 * Paints and drives the bars' small controls by hand, from the current theme's colours. In
 * BoutonOutil the stored action decides both what a click does and how the button looks, so
 * changing it is enough to enable or grey the button. Icons are glyphs of an icon font, drawn once
 * that font is loaded.
 */
#include "bouton_outil.h"

#include <app/apparence/controles/tooltip_delay.h>
#include <app/apparence/icones.h>
#include <app/apparence/polices.h>
#include <app/apparence/theme_orvane.h>

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

BoutonOutil::BoutonOutil(QString icone, const QString& infobulle, Action action, bool actif, QWidget* parent)
    : QAbstractButton(parent), _icone(std::move(icone)), _action(std::move(action)), _actif(actif) {
  setFixedSize(32, 32);
  setToolTip(infobulle);
  setTooltipDelay(this, 400);
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::NoFocus);
  // Connected once; the action is read at click time, so fixerAction can replace it without
  // reconnecting.
  connect(this, &QAbstractButton::clicked, this, [this] {
    if (_action) _action();
  });
}

// The widget stays enabled in Qt's sense; an empty action is the whole of the disabled state.
void BoutonOutil::fixerAction(Action action) {
  _action = std::move(action);
  setCursor(_action ? Qt::PointingHandCursor : Qt::ArrowCursor);
  update();
}

void BoutonOutil::fixerActif(bool actif) {
  if (_actif == actif) return;
  _actif = actif;
  update();
}

void BoutonOutil::fixerIcone(const QString& icone) {
  _icone = icone;
  update();
}

void BoutonOutil::enterEvent(QEnterEvent*) {
  _survol = true;
  update();
}

void BoutonOutil::leaveEvent(QEvent*) {
  _survol = false;
  update();
}

void BoutonOutil::paintEvent(QPaintEvent*) {
  const PaletteOrvane& palette = PaletteOrvane::courante();
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // Half a pixel in on each side, 0.5 to 31.5 for a 32 box, so the rounded shape stays inside the
  // widget.
  const QRectF cadre = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  // The active tint wins over the hover tint, and hover shows only when there is something to
  // click.
  if (_actif) {
    QColor fond = palette.accent;
    fond.setAlphaF(0.18);
    p.setPen(Qt::NoPen);
    p.setBrush(fond);
    p.drawRoundedRect(cadre, 6, 6);
  } else if (_survol && _action) {
    QColor fond = palette.texte;
    fond.setAlphaF(0.08);
    p.setPen(Qt::NoPen);
    p.setBrush(fond);
    p.drawRoundedRect(cadre, 6, 6);
  }
  QColor couleur = _actif ? palette.accent : palette.texte;
  // Comes after the accent choice, so an active button without an action still gets a grey icon.
  if (!_action) {
    couleur = QColor(128, 128, 128);
    couleur.setAlphaF(0.5);
  }
  // An unknown icon name gives code 0; then, or before the font is loaded, only the background is
  // painted.
  if (const char32_t code = Icones::code(_icone); code && Icones::chargee()) {
    p.setFont(Icones::police(18));
    p.setPen(couleur);
    p.drawText(rect(), Qt::AlignCenter, Icones::texte(code));
  }
}

BoutonLegende::BoutonLegende(QString icone, const QString& legende, QWidget* parent)
    : QAbstractButton(parent), _icone(std::move(icone)) {
  setText(legende);
  setFont(Polices::texte(12, QFont::DemiBold));
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::NoFocus);
  setFixedHeight(28);
}

// Must agree with paintEvent: the caption starts at 32 and stops 8 before the right edge. A
// caption 38.2 wide gives 39 + 42 = 81, which leaves it 41.
QSize BoutonLegende::sizeHint() const {
  return {int(std::ceil(QFontMetricsF(font()).horizontalAdvance(text()))) + 16 + 6 + 20, 28};
}

void BoutonLegende::paintEvent(QPaintEvent*) {
  const PaletteOrvane& palette = PaletteOrvane::courante();
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QColor bord = palette.texte;
  bord.setAlphaF(underMouse() ? 0.6 : 0.35);
  p.setPen(QPen(bord, 1));
  p.setBrush(Qt::NoBrush);
  p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
  if (const char32_t code = Icones::code(_icone); code && Icones::chargee()) {
    p.setFont(Icones::police(16));
    p.setPen(palette.texte);
    p.drawText(QRectF(10, 0, 16, height()), Qt::AlignCenter, Icones::texte(code));
  }
  p.setFont(font());
  p.setPen(palette.texte);
  p.drawText(QRectF(32, 0, width() - 32 - 8, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
}

SeparateurOutils::SeparateurOutils(QWidget* parent) : QWidget(parent) { setFixedSize(13, 20); }

void SeparateurOutils::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(QRect(6, 0, 1, 20), PaletteOrvane::courante().separateur);
}
