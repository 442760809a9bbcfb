#include "auth_shell.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QRadialGradient>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "bouton_aide.h"
#include "controles/clear_scroll_area.h"
#include "controles/panel_colours.h"

namespace {

constexpr int kMargeAide = 16;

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
  colonne->setContentsMargins(20, 32, 20, 32 + kMargeAide);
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
}
