/*
 * Shows the dashboard's figures. The Chargeur asks for "tableau" and hands the reply to a builder,
 * which makes a whole new view: valeurs reduces the reply to three texts, and each becomes a tile.
 * The button and the pull gesture both call the recharger callback given to the builder, so a
 * reload takes the same path as the first load. Texts and tiles are paired by index, so their
 * orders must agree.
 */
#include "tableau.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include "chargeur.h"
#include <app/comptes/compte_pieces.h>
#include <app/apparence/controles/flow_layout.h>
#include <app/apparence/controles/pull_to_refresh.h>
#include <app/apparence/controles/themed_text.h>
#include "formats_admin.h"
#include <app/apparence/icones.h>
#include "pieces_admin.h"
#include <app/apparence/polices.h>

namespace {

// One figure: its icon in the accent, the value large, the label below.
class Tuile : public QWidget {
 public:
  // The width is fixed so that the tiles line up when the flow layout wraps them; a value too long
  // for it is elided instead of widening the tile.
  Tuile(const QString& icone, const QString& valeur, const QString& libelle, QWidget* parent) : QWidget(parent) {
    setFixedWidth(200);
    auto* colonne = new QVBoxLayout(this);
    colonne->setContentsMargins(16, 14, 16, 14);
    colonne->setSpacing(4);
    auto* glyphe = new ThemedText(Icones::texte(Icones::code(icone)), Icones::police(24), &CouleursCompte::accent, this);
    auto* chiffre = new ThemedText(valeur, Polices::texte(22, QFont::Black), &CouleursCompte::texte, this);
    chiffre->setObjectName(QStringLiteral("valeur"));
    chiffre->setElided(true);
    auto* nom = new ThemedText(libelle, Polices::texte(12), &CouleursCompte::discret, this);
    colonne->addWidget(glyphe);
    colonne->addWidget(chiffre);
    colonne->addWidget(nom);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(CouleursCompte::bordure(), 1));
    painter.setBrush(CouleursCompte::surface());
    // A one pixel pen is centred on its path, so the half pixel inset keeps the whole border
    // inside the widget and sharp on its straight sides.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
  }
};

// A group of figures; a bare count sent in its place stands for its total.
QJsonValue chiffre(const QJsonObject& reponse, const QString& groupe, const QStringList& cles) {
  const QJsonValue valeur = reponse.value(groupe);
  // A bare number or text is returned whatever keys were asked for. A list, a boolean, null or a
  // missing group gives a null value, which the caller shows as "0".
  if (!valeur.isObject()) return valeur.isDouble() || valeur.isString() ? valeur : QJsonValue();
  const QJsonObject objet = valeur.toObject();
  // The first key that is present and not null wins: {"nouveaux_30j":null,"nouveaux":2} gives 2.
  for (const QString& cle : cles) {
    if (objet.contains(cle) && !objet.value(cle).isNull()) return objet.value(cle);
  }
  return {};
}

}  // namespace

QStringList Tableau::valeurs(const QJsonObject& reponse) {
  const QJsonObject comptes = reponse.value(QStringLiteral("comptes")).toObject();
  // The second figure needs the check for an empty object: with "comptes":5, chiffre would return
  // the bare 5 for the new accounts too. As it stands the reply gives "5" for the total and "0"
  // for the new ones.
  return {administration::compteOuZero(chiffre(reponse, QStringLiteral("comptes"), {QStringLiteral("total")})),
          administration::compteOuZero(
              comptes.isEmpty() ? QJsonValue()
                                : chiffre(reponse, QStringLiteral("comptes"),
                                          {QStringLiteral("nouveaux_30j"), QStringLiteral("nouveaux")})),
          administration::compteOuZero(chiffre(reponse, QStringLiteral("videos"), {QStringLiteral("total")}))};
}

Tableau::Tableau(ApiOrvane& api, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("tableau"));
  auto* pile = new QVBoxLayout(this);
  pile->setContentsMargins(0, 0, 0, 0);
  // The builder captures nothing, valeurs being static, so a view depends only on the reply it is
  // given.
  _chargeur = new Chargeur(api, QStringLiteral("tableau"), {}, [](const QJsonObject& reponse, std::function<void()> recharger) {
    auto* vue = new QWidget();
    auto* colonne = new QVBoxLayout(vue);
    colonne->setContentsMargins(0, 8, 0, 8);
    colonne->setSpacing(14);
    auto* entete = new QHBoxLayout();
    entete->addWidget(new ThemedText(QStringLiteral("Vue d'ensemble"), Polices::texte(16, QFont::Bold), &CouleursCompte::texte, vue), 1);
    auto* actualiser = new BoutonIcone(QStringLiteral("refresh"), QStringLiteral("Actualiser"), vue);
    actualiser->setObjectName(QStringLiteral("actualiser"));
    // With the view as context, the connection ends when that view is deleted.
    QObject::connect(actualiser, &QAbstractButton::clicked, vue, recharger);
    entete->addWidget(actualiser);
    colonne->addLayout(entete);

    auto* tuiles = new QWidget(vue);
    auto* flux = new FlowLayout(12, 12, tuiles);
    flux->setContentsMargins(0, 0, 0, 0);
    const QStringList chiffres = valeurs(reponse);
    const struct {
      const char* nom;
      QString libelle;
      const char* icone;
    } lignes[] = {{"tuile_comptes", QStringLiteral("Comptes"), "people"},
                  {"tuile_nouveaux", QStringLiteral("Nouveaux (30 j)"), "person_add"},
                  {"tuile_videos", QStringLiteral("Vidéos exportées"), "movie"}};
    // Index i picks both the text from valeurs and the row of lignes; a new figure must be added
    // at the same place in both, and the bound raised.
    for (int i = 0; i < 3; ++i) {
      auto* tuile = new Tuile(QString::fromLatin1(lignes[i].icone), chiffres[i], lignes[i].libelle, tuiles);
      tuile->setObjectName(QString::fromLatin1(lignes[i].nom));
      flux->addWidget(tuile);
    }
    colonne->addWidget(tuiles);
    // The stretch takes the spare height, which keeps the tiles at the top of a tall page.
    colonne->addStretch(1);
    new PullToRefresh(vue, recharger);  // owned by the content
    return vue;
  });
  pile->addWidget(_chargeur);
}
