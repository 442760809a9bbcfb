#include "auth_shell.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QRadialGradient>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>

#include <app/aide/bouton_aide.h>
#include <app/apparence/controles/clear_scroll_area.h>
#include <app/apparence/controles/panel_colours.h>

namespace {

constexpr int kMargeAide = 16;
constexpr int kMargeCote = 20;
// Between the card and the help button.
constexpr int kEcartAide = 6;

}  // namespace

AuthShell::AuthShell(std::unique_ptr<QWidget> formulaire, QWidget* parent)
    : QWidget(parent), _formulaire(formulaire.release()), _defilement(makeClearScrollArea(this)), _aide(new BoutonAide(this)) {
  setObjectName(QStringLiteral("AuthShell"));
  auto* page = new QVBoxLayout(this);
  page->setContentsMargins(0, 0, 0, 0);
  page->addWidget(_defilement);

  _defilement->setAutoFillBackground(false);

  // Centred both ways while it fits, at the top and scrolling once it does not.
  auto* contenu = new QWidget();
  auto* colonne = new QVBoxLayout(contenu);
  _colonne = colonne;
  colonne->setContentsMargins(kMargeCote, 32, kMargeCote, 32 + kMargeAide);
  colonne->addStretch(1);
  auto* ligne = new QHBoxLayout();
  ligne->addStretch(1);
  _formulaire->setMaximumWidth(kLargeurMax);
  _formulaire->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  ligne->addWidget(_formulaire, 100);
  ligne->addStretch(1);
  colonne->addLayout(ligne);
  colonne->addStretch(1);
  // The aura shows through.
  setClearContent(_defilement, contenu);

  // The page's focus goes where the form wants it (the code field of the confirmation).
  setFocusProxy(_formulaire);
  _aide->raise();
  // The scroll bar comes and goes with the form's height, and moves the card.
  connect(_defilement->verticalScrollBar(), &QScrollBar::rangeChanged, this, &AuthShell::_placerAide);
  _placerAide();
}

void AuthShell::paintEvent(QPaintEvent*) {
  const PanelColours couleurs = PanelColours::current();
  QPainter painter(this);
  painter.fillRect(rect(), couleurs.pageBackground);
  // The aura: a glow of the accent from the top centre of the page.
  const double rayon = std::max(width() * 0.75, 360.0);
  QRadialGradient lueur(QPointF(width() / 2.0, -rayon * 0.25), rayon);
  lueur.setColorAt(0, withOpacity(couleurs.accent, 0.30));
  lueur.setColorAt(0.55, withOpacity(couleurs.accent, 0.08));
  lueur.setColorAt(1, withOpacity(couleurs.accent, 0));
  painter.fillRect(rect(), lueur);
}

void AuthShell::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  _placerAide();
}

void AuthShell::_placerAide() {
  const QSize taille = _aide->sizeHint();
  _aide->setGeometry(width() - kMargeAide - taille.width(), height() - kMargeAide - taille.height(), taille.width(),
                     taille.height());
  // The card keeps clear of the button's column while it scrolls under it: on a page too narrow for
  // the card to stand beside the button, the side margins grow alike, and the card stays centred.
  const QScrollBar* barre = _defilement->verticalScrollBar();
  const int largeurBarre = barre->isVisible() ? barre->width() : 0;
  const int vue = width() - largeurBarre;
  const int bordDroitCentre = (vue + std::min(kLargeurMax, vue - 2 * kMargeCote)) / 2;
  const int limite = width() - kMargeAide - taille.width() - kEcartAide;
  const int marge = bordDroitCentre <= limite ? kMargeCote : std::max(kMargeCote, vue - limite);
  const QMargins actuelles = _colonne->contentsMargins();
  if (actuelles.left() != marge) _colonne->setContentsMargins(marge, actuelles.top(), marge, actuelles.bottom());
}
