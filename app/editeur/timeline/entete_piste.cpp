/*
 * Shows one track's state and sends its toggles back to the project. A header is a snapshot: it
 * copies the id, type, label and flags when built, and CorpsTimeline replaces it when they change.
 * Clicks therefore do not alter the header itself; they edit the track, found again by its id,
 * through the controller. The icon and the label are painted in the space left of the child
 * toggles.
 */
#include "entete_piste.h"

#include <app/apparence/controles/tooltip_delay.h>
#include <app/apparence/icones.h>
#include <app/apparence/polices.h>
#include <app/apparence/theme_orvane.h>

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

// The lit state has no setter. A click leaves it as it is, and the new state appears with the
// header that replaces this one.
Bascule::Bascule(bool allume, const QString& icone, const QString& infobulle, QWidget* parent)
    : QAbstractButton(parent), _allume(allume), _icone(icone) {
  setFixedSize(20, 20);
  setToolTip(infobulle);
  setTooltipDelay(this, 500);
  setFocusPolicy(Qt::NoFocus);
  setCursor(Qt::PointingHandCursor);
}

void Bascule::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  if (underMouse()) {
    QColor fond = PaletteOrvane::courante().texte;
    fond.setAlphaF(0.08);
    p.setPen(Qt::NoPen);
    p.setBrush(fond);
    p.drawRoundedRect(QRectF(rect()), 4, 4);
  }
  if (const char32_t code = Icones::code(_icone); code && Icones::chargee()) {
    p.setFont(Icones::police(14));
    p.setPen(_allume ? QColor(0xFF, 0x8A, 0x00) : QColor(0x8B, 0x92, 0xA0));
    p.drawText(rect(), Qt::AlignCenter, Icones::texte(code));
  }
}

void Bascule::mousePressEvent(QMouseEvent* e) {
  // Sent on the press because clicked carries no position, and the track menu needs one. The base
  // class still gets the event afterwards, so the normal click goes on working.
  if (e->button() == Qt::LeftButton) emit appuye(e->globalPosition().toPoint());
  QAbstractButton::mousePressEvent(e);
}

namespace {

const char* iconeType(TypePiste type) {
  switch (type) {
    case TypePiste::principale: return "movie";
    case TypePiste::superposition: return "layers";
    case TypePiste::audio: return "music_note";
  }
  // Reached only by a value outside the enumeration.
  return "movie";
}

}  // namespace

// Keeps no reference to the track: an edit may replace it during the header's life, so the id and
// the type are copied.
EntetePiste::EntetePiste(EtatTimeline& etat, const Piste& piste, QWidget* parent)
    : QWidget(parent), _etat(etat), _idPiste(piste.id), _type(piste.type) {
  setObjectName(QStringLiteral("entete_") + piste.id);
  auto* rangee = new QHBoxLayout(this);
  // The icon and the label are painted in the room the toggles leave.
  rangee->setContentsMargins(0, 0, 6, 0);
  rangee->setSpacing(0);
  rangee->addStretch(1);
  _libelle = numero(etat.c().projet(), piste);
  setToolTip(_libelle);

  const QString id = piste.id;
  // The edit flips the flag found in the project at that moment, not the one shown by the toggle,
  // and does nothing if the track is gone. The id is captured by value because the click comes
  // long after the constructor has returned.
  auto basculer = [&etat, id](bool Piste::*drapeau) {
    etat.c().modifier([id, drapeau](Projet& projet) {
      if (Piste* p = projet.piste(id)) p->*drapeau = !(p->*drapeau);
    });
  };
  auto ajouter = [&](Bascule* b, std::function<void()> tape) {
    rangee->addWidget(b);
    if (tape) connect(b, &QAbstractButton::clicked, this, tape);
  };
  // Audio tracks have nothing to show or hide, so they get no visibility toggle. Overlay tracks
  // get no sound toggle, the main track gets both, and the lock is common to all three kinds.
  if (piste.type != TypePiste::audio)
    ajouter(new Bascule(piste.masquee, piste.masquee ? "visibility_off" : "visibility",
                        piste.masquee ? "Afficher la piste" : "Masquer la piste", this),
            [basculer] { basculer(&Piste::masquee); });
  if (piste.type == TypePiste::audio || piste.type == TypePiste::principale)
    ajouter(new Bascule(piste.muette, piste.muette ? "volume_off" : "volume_up",
                        piste.muette ? "Rétablir le son de la piste" : "Couper le son de la piste", this),
            [basculer] { basculer(&Piste::muette); });
  ajouter(new Bascule(piste.verrouillee, piste.verrouillee ? "lock" : "lock_open",
                      piste.verrouillee ? "Déverrouiller la piste" : "Verrouiller la piste", this),
          [basculer] { basculer(&Piste::verrouillee); });
  auto* plus = new Bascule(false, QStringLiteral("more_vert"), QStringLiteral("Plus (clic droit sur la piste)"), this);
  rangee->addWidget(plus);
  // Uses appuye rather than clicked, to open the menu where the pointer is.
  connect(plus, &Bascule::appuye, this, [this](QPoint global) { _etat.menuPiste(_idPiste, global); });
}

void EntetePiste::paintEvent(QPaintEvent*) {
  const CouleursTimeline couleurs = CouleursTimeline::courantes();
  QPainter p(this);
  p.fillRect(rect(), _type == TypePiste::principale ? couleurs.rangPrincipal : couleurs.rang);
  const double milieu = height() / 2.0;
  if (const char32_t code = Icones::code(QString::fromLatin1(iconeType(_type))); code && Icones::chargee()) {
    p.setFont(Icones::police(14));
    p.setPen(couleurs.texte);
    p.drawText(QRectF(10, milieu - 7, 14, 14), Qt::AlignCenter, Icones::texte(code));
  }
  // The label's right limit is the leftmost visible toggle, so it adapts to the number of toggles.
  // With that toggle at x = 84, the label runs from 30 to 80, a width of 50.
  double droite = width() - 6.0;
  for (const QWidget* enfant : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
    if (enfant->isVisible()) droite = std::min(droite, double(enfant->x()));
  const QFont police = Polices::texte(11, QFont::DemiBold);
  // The maximum avoids a negative width when the toggles leave no room.
  const QRectF place(30, 0, std::max(0.0, droite - 4 - 30), height());
  p.setFont(police);
  p.setPen(couleurs.texte);
  // A label that is too long ends in an ellipsis; the tooltip set in the constructor has it whole.
  p.drawText(place, Qt::AlignVCenter | Qt::AlignLeft,
             QFontMetricsF(police).elidedText(_libelle, Qt::ElideRight, place.width()));
  p.setPen(QPen(couleurs.ligne, 1));
  p.drawLine(QLineF(width() - 0.5, 0, width() - 0.5, height()));
  p.drawLine(QLineF(0, height() - 0.5, width(), height() - 0.5));
}

void EntetePiste::mousePressEvent(QMouseEvent* e) {
  if (e->button() == Qt::RightButton) _etat.menuPiste(_idPiste, e->globalPosition().toPoint());
}
