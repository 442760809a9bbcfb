/*
 * Shows one account to the administrator: details, a block button, machines and latest videos,
 * drawn from a single "utilisateur" reply. _construire installs a Chargeur that fetches the reply
 * and calls _contenu to build the widgets. Pressing the button runs _basculer, which prepares the
 * request, then _agir, which sends it. When the request is accepted, _agir replaces the loader so
 * that the data is fetched anew, then confirms in a message; when refused, it leaves the page as
 * it was and shows the reason.
 */
#include "fiche_utilisateur.h"

#include <QJsonArray>
#include <QPointer>
#include <QVBoxLayout>

#include <app/comptes/auth_button.h>
#include "chargeur.h"
#include <app/apparence/controles/themed_text.h>
#include "formats_admin.h"
#include "pieces_admin.h"
#include <app/apparence/polices.h>

using namespace administration;

FicheUtilisateur::FicheUtilisateur(ApiOrvane& api, qint64 id, const QString& titre, QWidget* parent)
    : PageTitree(titre, 640, parent), _api(api), _id(id) {
  setObjectName(QStringLiteral("ficheUtilisateur"));
  _construire();
  // Added after the loader, so the stretch stays below it; _construire inserts at index 0 to keep
  // that order each time it rebuilds.
  colonne()->addStretch(1);
}

// An object under "fiche" wins. Anything else there, a missing key included, falls back to
// "compte".
QJsonObject FicheUtilisateur::compteDe(const QJsonObject& reponse) {
  if (reponse.value(QStringLiteral("fiche")).isObject()) return objet(reponse, QStringLiteral("fiche"));
  return objet(reponse, QStringLiteral("compte"));
}

bool FicheUtilisateur::bloque(const QJsonObject& compte) { return vraiService(compte.value(QStringLiteral("bloque"))); }

void FicheUtilisateur::_construire() {
  // On a rebuild the old loader is hidden at once, since deleteLater leaves it alive until control
  // returns to the event loop.
  if (_chargeur != nullptr) {
    colonne()->removeWidget(_chargeur);
    _chargeur->hide();
    _chargeur->deleteLater();
  }
  _chargeur = new Chargeur(_api, QStringLiteral("utilisateur"), {{QStringLiteral("id"), _id}},
                           [this](const QJsonObject& reponse, std::function<void()>) { return _contenu(reponse); }, this);
  colonne()->insertWidget(0, _chargeur);
  // Showing the loader is what starts its request, so on a page already on screen this fetches at
  // once. In the constructor the page is not visible yet, and the request waits until the page is
  // shown.
  if (isVisible()) _chargeur->show();
}

QWidget* FicheUtilisateur::_contenu(const QJsonObject& reponse) {
  const QJsonObject compte = compteDe(reponse);
  const auto texte = [&compte](const char* cle) { return texteJson(compte.value(QLatin1String(cle))); };

  // Made without a parent: the loader adopts the returned widget.
  auto* vue = new QWidget();
  auto* pile = new QVBoxLayout(vue);
  pile->setContentsMargins(0, 0, 0, 0);
  pile->setSpacing(16);

  QString infos = texte("email") + u'\n' + texte("telephone") + u'\n' + QStringLiteral("Créé le ") +
                  _date(compte.value(QStringLiteral("cree_le"))) + QStringLiteral(" · vu le ") +
                  _date(compte.value(QStringLiteral("vu_le")));
  if (texte("confirme") == QLatin1String("0")) infos += QStringLiteral("\nCompte non confirmé");
  auto* fiche = new TexteSelectionnable(Polices::texte(14), &CouleursCompte::texte, vue);
  fiche->setObjectName(QStringLiteral("infos"));
  fiche->setHauteurLigne(1.5);
  fiche->setTexte(infos);
  pile->addWidget(fiche);

  // The button remembers the state it was built from. An accepted change rebuilds the content, so
  // the next button carries the new state.
  const bool estBloque = bloque(compte);
  auto* bouton = new AuthButton(estBloque ? QStringLiteral("Débloquer le compte") : QStringLiteral("Bloquer le compte"),
                                [this, estBloque] { QCoro::connect(_basculer(estBloque), this, [] {}); },
                                AuthButton::Style::contour, vue);
  bouton->setObjectName(QStringLiteral("bloquer"));
  bouton->setIcone(estBloque ? QStringLiteral("lock_open") : QStringLiteral("block"));
  bouton->setFixedWidth(240);
  pile->addWidget(bouton, 0, Qt::AlignLeft);

  auto* machines = new Section(QStringLiteral("Machines"), vue);
  for (const QJsonValue& valeur : liste(reponse, QStringLiteral("sessions"))) {
    const QJsonObject session = valeur.toObject();
    QString ligne = texteJson(session.value(QStringLiteral("machine_nom"))) + QStringLiteral(" · ") +
                    texteJson(session.value(QStringLiteral("plateforme"))) + QStringLiteral(" · vu ") +
                    _date(session.value(QStringLiteral("vu_le")));
    if (texteJson(session.value(QStringLiteral("revoquee"))) == QLatin1String("1")) ligne += QStringLiteral(" · fermée");
    auto* vueLigne = new ThemedText(ligne, Polices::texte(13), &CouleursCompte::texte, machines);
    vueLigne->setObjectName(QStringLiteral("machine"));
    vueLigne->setElided(true);
    machines->enfants()->addWidget(vueLigne);
  }
  pile->addWidget(machines);

  auto* videos = new Section(QStringLiteral("Dernières vidéos"), vue);
  const QJsonArray dernieres = liste(reponse, QStringLiteral("videos"));
  if (dernieres.isEmpty()) {
    auto* aucune = new ThemedText(QStringLiteral("Aucune vidéo."), Polices::texte(13), &CouleursCompte::discret, videos);
    aucune->setObjectName(QStringLiteral("aucuneVideo"));
    videos->enfants()->addWidget(aucune);
  }
  for (const QJsonValue& valeur : dernieres) {
    const QJsonObject video = valeur.toObject();
    const QString ligne = _date(video.value(QStringLiteral("cree_le"))) + QStringLiteral(" · ") +
                          texteJson(video.value(QStringLiteral("type"))) + QStringLiteral(" · ") +
                          texteJson(video.value(QStringLiteral("duree_s"))) + QStringLiteral(" s");
    auto* vueLigne = new ThemedText(ligne, Polices::texte(13), &CouleursCompte::texte, videos);
    vueLigne->setObjectName(QStringLiteral("video"));
    videos->enfants()->addWidget(vueLigne);
  }
  pile->addWidget(videos);
  pile->addStretch(1);
  return vue;
}

QCoro::Task<> FicheUtilisateur::_basculer(bool bloqueMaintenant) {
  // Sends the wanted state, not the present one: for a blocked account bloqueMaintenant is true,
  // so "bloque" goes out as false and the message speaks of unblocking.
  const CorpsOrvane corps{{QStringLiteral("compte_id"), _id}, {QStringLiteral("bloque"), !bloqueMaintenant}};
  const QString succes = bloqueMaintenant ? QStringLiteral("Compte débloqué.")
                                          : QStringLiteral("Compte bloqué : ses sessions sont refusées.");
  const QString action = QStringLiteral("compte_bloquer");
  co_await _agir(action, corps, succes);
}

QCoro::Task<> FicheUtilisateur::_agir(QString action, CorpsOrvane corps, QString succes) {
  QPointer garde(this);
  // Keeps the refusal until after the catch block, where a co_await for the message is allowed.
  std::optional<QString> refus;
  try {
    const QString fichier = QStringLiteral("admin.php");
    co_await _api.appeler(fichier, action, corps);
  } catch (const ErreurOrvane& erreur) {
    refus = erreur.message;
  }
  // The page may have been left during the request; its members must not be touched then.
  if (!garde) co_return;
  if (refus) {
    const QString titreRefus = QStringLiteral("Refusé");
    co_await _message(this, titreRefus, *refus);
    co_return;
  }
  ++_rechargement;
  // Comes before the message, so the page behind it is already being renewed.
  _construire();
  const QString titreFait = QStringLiteral("C'est fait");
  co_await _message(this, titreFait, succes);
}
