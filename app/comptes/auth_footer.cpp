#include "auth_footer.h"

#include <QVBoxLayout>

#include <app/aide/a_propos.h>
#include "auth_pieces.h"
#include <app/apparence/controles/panel_colours.h>
#include <app/apparence/controles/themed_text.h>
#include <app/services/infos_orvane.h>
#include <app/apparence/polices.h>

TandrelFooter::TandrelFooter(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("TandrelFooter"));
  auto* colonne = new QVBoxLayout(this);
  colonne->setContentsMargins(0, 8, 0, 0);
  colonne->setSpacing(4);
  colonne->addWidget(new AuthRegle(this));
  colonne->addSpacing(6);

  _aPropos = new AuthLien(QStringLiteral("À propos d'Orvane"), [this] { ouvrirAPropos(this); }, this);
  _aPropos->setIcone(QStringLiteral("info_outline"));
  _aPropos->setObjectName(QStringLiteral("lienAPropos"));
  colonne->addWidget(_aPropos, 0, Qt::AlignHCenter);

  // Appends to the column and returns the label, so the order of the calls is the order on screen
  // and only the optional lines are kept in members.
  const auto ligne = [this, colonne](const QString& texte) {
    auto* texteLigne = new ThemedText(texte, Polices::texte(11), [] { return PanelColours::current().hintText; }, this);
    texteLigne->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    texteLigne->setWrapped(1.3);
    colonne->addWidget(texteLigne);
    return texteLigne;
  };
  const QString copyright = InfosOrvane::copyright();
  if (!copyright.isEmpty()) {
    _copyright = ligne(copyright);
    _copyright->setObjectName(QStringLiteral("copyright"));
  }
  ligne(kSociete);
  ligne(kProduits);
  ligne(QStringLiteral("Tous les droits sont réservés."));
  const QString version = InfosOrvane::libelleVersion();
  if (!version.isEmpty()) {
    _version = ligne(version);
    _version->setObjectName(QStringLiteral("version"));
  }
}
