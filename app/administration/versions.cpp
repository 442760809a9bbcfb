/*
 * Lists the published versions and lets an administrator publish or withdraw one. _construire()
 * installs a Chargeur, whose answer _contenu() turns into rows. Withdrawing asks for confirmation,
 * sends the request and reloads the current Chargeur, while publishing goes through a dialog and
 * then replaces the Chargeur with a new one. Both are coroutines that can outlive the widget, so
 * they test their guards after waiting.
 */
#include "versions.h"

#include <QHBoxLayout>
#include <QJsonArray>
#include <QPointer>
#include <QVBoxLayout>

#include <app/services/api_orvane.h>
#include <app/comptes/auth_button.h>
#include <app/comptes/auth_pieces.h>
#include "chargeur.h"
#include <app/apparence/controles/themed_text.h>
#include "formats_admin.h"
#include <app/apparence/icones.h>
#include "pieces_admin.h"
#include <app/apparence/polices.h>

using namespace administration;

namespace {

// The match is exact and case-sensitive: any other value, even "macOS" or an empty one, gets the
// desktop_windows icon.
QString iconeDe(const QString& plateforme) {
  if (plateforme == QLatin1String("macos")) return QStringLiteral("laptop_mac");
  if (plateforme == QLatin1String("android")) return QStringLiteral("android");
  return QStringLiteral("desktop_windows");
}

}  // namespace

// This one test decides the suffix of the title, the colour of the icon and whether the row has a
// withdraw link.
bool Versions::offerte(const QJsonObject& ligne) { return vraiService(ligne.value(QStringLiteral("actif"))); }

QString Versions::titre(const QJsonObject& ligne) {
  const auto texte = [&ligne](const char* cle) { return texteJson(ligne.value(QLatin1String(cle))); };
  return texte("plateforme") + QStringLiteral(" · ") + texte("version") + QStringLiteral(" (build ") + texte("build") +
         u')' + (offerte(ligne) ? QString() : QStringLiteral(" · retirée"));
}

// The line break is added only when there are notes, and _contenu() relies on it to tell the facts
// from the notes. A size that cannot be read counts as 0.
QString Versions::sousTitre(const QJsonObject& ligne) {
  const QString notes = texteJson(ligne.value(QStringLiteral("notes")));
  return texteJson(ligne.value(QStringLiteral("fichier"))) + QStringLiteral(" · ") +
         mebioctets(entierService(ligne.value(QStringLiteral("taille"))).value_or(0)) + QStringLiteral(" Mo · ") +
         compteOuZero(ligne.value(QStringLiteral("telechargements"))) + QStringLiteral(" téléchargement(s) · ") +
         _date(ligne.value(QStringLiteral("publie_le"))) + (notes.isEmpty() ? QString() : u'\n' + notes);
}

Versions::Versions(ApiOrvane& api, QWidget* parent) : QWidget(parent), _api(api) {
  setObjectName(QStringLiteral("versions"));
  _pile = new QVBoxLayout(this);
  // The publish button is a child of this widget but is not put in _pile, so the layout does not
  // place it. The 72 px bottom margin is more than its 46 px height.
  _pile->setContentsMargins(0, 8, 0, 72);
  _boutonPublier = new AuthButton(QStringLiteral("Publier une version"), [this] { QCoro::connect(_publier(), this, [] {}); },
                                  AuthButton::Style::plein, this);
  _boutonPublier->setObjectName(QStringLiteral("publierVersion"));
  _boutonPublier->setIcone(QStringLiteral("upload"));
  _boutonPublier->setFixedSize(220, 46);
  _construire();
}

void Versions::_construire() {
  if (_chargeur != nullptr) {
    // deleteLater() waits for the event loop, so the old list is taken out of the layout and
    // hidden first; otherwise it could stay visible beside its replacement.
    _pile->removeWidget(_chargeur);
    _chargeur->hide();
    _chargeur->deleteLater();
  }
  _chargeur = new Chargeur(_api, QStringLiteral("versions"), {},
                           [this](const QJsonObject& reponse, std::function<void()>) { return _contenu(reponse); }, this);
  _pile->insertWidget(0, _chargeur);
  // A child created under a parent that is already visible starts hidden. Before the first show
  // this is not needed, as the parent shows its children with itself.
  if (isVisible()) _chargeur->show();
}

QWidget* Versions::_contenu(const QJsonObject& reponse) {
  // "lignes" is read only when "versions" is missing or not an array; an empty "versions" array
  // still wins and gives the "Aucune version publiée." text.
  const QJsonArray lignes = reponse.value(QStringLiteral("versions")).isArray() ? liste(reponse, QStringLiteral("versions"))
                                                                                 : liste(reponse, QStringLiteral("lignes"));
  // The view has no parent yet, so whoever receives it must take ownership.
  auto* vue = new QWidget();
  auto* pile = new QVBoxLayout(vue);
  pile->setContentsMargins(0, 0, 0, 0);
  pile->setSpacing(0);
  if (lignes.isEmpty()) {
    auto* aucune = new ThemedText(QStringLiteral("Aucune version publiée."), Polices::texte(13.5), &CouleursCompte::discret, vue);
    aucune->setObjectName(QStringLiteral("aucuneVersion"));
    aucune->setAlignment(Qt::AlignCenter);
    pile->addSpacing(40);
    pile->addWidget(aucune);
    pile->addStretch(1);
    return vue;
  }
  for (qsizetype i = 0; i < lignes.size(); ++i) {
    const QJsonObject ligne = lignes.at(i).toObject();
    if (i > 0) pile->addWidget(new AuthRegle(vue));
    auto* rangee = new QWidget(vue);
    rangee->setObjectName(QStringLiteral("ligneVersion"));
    auto* disposition = new QHBoxLayout(rangee);
    disposition->setContentsMargins(8, 10, 4, 10);
    disposition->setSpacing(14);
    const bool actif = offerte(ligne);
    auto* icone = new ThemedText(Icones::texte(Icones::code(iconeDe(texteJson(ligne.value(QStringLiteral("plateforme")))))),
                                 Icones::police(26), actif ? &CouleursCompte::accent : &CouleursCompte::discret, rangee);
    disposition->addWidget(icone, 0, Qt::AlignTop);
    auto* textes = new QVBoxLayout();
    textes->setSpacing(3);
    auto* nom = new ThemedText(titre(ligne), Polices::texte(14, QFont::DemiBold), &CouleursCompte::texte, rangee);
    nom->setObjectName(QStringLiteral("titreVersion"));
    nom->setElided(true);
    // The facts on one line, the release notes below them.
    const QStringList lignesSousTitre = sousTitre(ligne).split(u'\n');
    auto* details = new ThemedText(lignesSousTitre.first(), Polices::texte(12), &CouleursCompte::discret, rangee);
    details->setObjectName(QStringLiteral("sousTitreVersion"));
    details->setElided(true);
    textes->addWidget(nom);
    textes->addWidget(details);
    if (lignesSousTitre.size() > 1) {
      // Line breaks inside the notes become spaces, and the label then wraps to the width it has.
      auto* notes = new ThemedText(lignesSousTitre.mid(1).join(u' '), Polices::texte(12), &CouleursCompte::discret, rangee);
      notes->setObjectName(QStringLiteral("notesVersion"));
      notes->setWrapped(1.4);
      textes->addWidget(notes);
    }
    disposition->addLayout(textes, 1);
    if (actif) {
      const QJsonValue id = ligne.value(QStringLiteral("id"));
      auto* retirer = new AuthLien(QStringLiteral("Retirer"), {}, rangee);
      retirer->setObjectName(QStringLiteral("retirer"));
      retirer->setFont(Polices::texte(13, QFont::DemiBold));
      // The id is captured as the raw JSON value and sent back as received. The click connection
      // ends with the row, but the coroutine's completion is tied to this widget, so a rebuilt
      // list does not affect it.
      QObject::connect(retirer, &QAbstractButton::clicked, rangee, [this, id] { QCoro::connect(_retirer(id), this, [] {}); });
      disposition->addWidget(retirer, 0, Qt::AlignVCenter);
    }
    pile->addWidget(rangee);
  }
  pile->addStretch(1);
  return vue;
}

QCoro::Task<> Versions::_retirer(QJsonValue id) {
  QPointer garde(this);
  const QString titre = QStringLiteral("Retirer cette version ?");
  const QString texte = QStringLiteral("Elle ne sera plus proposée au téléchargement. La précédente "
                                       "redevient la dernière.");
  const QString bouton = QStringLiteral("Retirer");
  const bool oui = co_await _confirmer(this, titre, texte, bouton);
  if (!garde || !oui) co_return;
  // Tracks the list shown when the request is sent. If a publication replaces it meanwhile, the
  // pointer becomes null once it is deleted, and the reload is skipped because the new list does
  // its own loading.
  QPointer<Chargeur> liste(_chargeur);
  // C++ forbids co_await inside a catch handler, so the message is kept here and shown after the
  // try block.
  std::optional<QString> refus;
  try {
    const CorpsOrvane corps{{QStringLiteral("id"), id}};
    const QString fichier = QStringLiteral("admin.php");
    const QString action = QStringLiteral("version_retirer");
    co_await _api.appeler(fichier, action, corps);
  } catch (const ErreurOrvane& erreur) {
    refus = erreur.message;
  }
  if (!garde || !liste) co_return;
  if (refus) {
    const QString titreRefus = QStringLiteral("Refusé");
    co_await _message(this, titreRefus, *refus);
    co_return;
  }
  // Reached only when the service accepted the withdrawal; a refusal leaves the list as it was.
  liste->_charger();
}

QCoro::Task<> Versions::_publier() {
  QPointer garde(this);
  auto* dialogue = new DialoguePublication(_api, this, selecteur);
  dialogue->patienter = patienter;
  // Emitted before the wait, so listeners receive the dialog while it is still open and already
  // has its patienter.
  emit dialogueOuvert(dialogue);
  const std::optional<bool> publiee = co_await DialogueOrvane::attendre(dialogue);
  // An empty result and false both differ from true, so a dialog closed without publishing leaves
  // the list untouched.
  if (!garde || publiee != true) co_return;
  ++_rechargement;
  _construire();
}
