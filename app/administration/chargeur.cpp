/*
 * Turns one server action into a widget with three faces stacked in one layout: waiting, failed,
 * ready. The first show or a call to _charger raises the generation number and starts _demander,
 * which awaits the reply, drops it if a newer request has begun, and then either fills in the
 * failure text or asks the builder for new content. _poser alone changes the state, so the visible
 * face and etat() agree by the time etatChange is emitted.
 */
#include "chargeur.h"

#include <QStackedLayout>
#include <QVBoxLayout>
#include <optional>

#include <app/comptes/auth_button.h>
#include <app/comptes/compte_pieces.h>
#include <app/apparence/controles/spinner.h>
#include <app/apparence/controles/themed_text.h>
#include <app/apparence/icones.h>
#include "pieces_admin.h"
#include <app/apparence/polices.h>

namespace {

QWidget* centre(QWidget* parent) {
  auto* vue = new QWidget(parent);
  auto* colonne = new QVBoxLayout(vue);
  colonne->setContentsMargins(16, 48, 16, 48);
  colonne->setSpacing(12);
  colonne->setAlignment(Qt::AlignCenter);
  return vue;
}

}  // namespace

Chargeur::Chargeur(ApiOrvane& api, QString action, CorpsOrvane corps, Constructeur constructeur, QWidget* parent)
    : QWidget(parent),
      _api(api),
      _action(std::move(action)),
      _corps(std::move(corps)),
      _constructeur(std::move(constructeur)) {
  setObjectName(QStringLiteral("chargeur_") + _action);
  _pile = new QStackedLayout(this);
  _pile->setContentsMargins(0, 0, 0, 0);

  _attente = centre(this);
  _attente->layout()->addWidget(new Spinner(36, 3.5, _attente));
  _pile->addWidget(_attente);

  _echec = centre(this);
  _echec->setObjectName(QStringLiteral("echec"));
  auto* nuage = new ThemedText(Icones::texte(Icones::code(u"cloud_off")), Icones::police(40), &CouleursCompte::discret, _echec);
  nuage->setAlignment(Qt::AlignCenter);
  _message = new ThemedText(QString(), Polices::texte(13.5), &CouleursCompte::texte, _echec);
  _message->setObjectName(QStringLiteral("messageEchec"));
  _message->setWrapped(1.4);
  _message->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  _reessayer = new AuthButton(QStringLiteral("Réessayer"), [this] { _charger(); }, AuthButton::Style::contour, _echec);
  _reessayer->setObjectName(QStringLiteral("reessayer"));
  _reessayer->setFixedWidth(160);
  auto* colonne = static_cast<QVBoxLayout*>(_echec->layout());
  colonne->addWidget(nuage, 0, Qt::AlignHCenter);
  colonne->addWidget(_message);
  colonne->addWidget(_reessayer, 0, Qt::AlignHCenter);
  _pile->addWidget(_echec);
}

// The label keeps the text of an earlier failure, so the state decides whether it still counts.
QString Chargeur::messageEchec() const { return _etat == Etat::echec ? _message->text() : QString(); }

void Chargeur::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Coming back to a page already loaded must not fetch again. _charger sets the same flag, so a
  // load started before the first show is not doubled by it.
  if (_demarre) return;
  _demarre = true;
  _charger();
}

void Chargeur::_charger() {
  _demarre = true;
  _poser(Etat::attente);
  QCoro::connect(_demander(++_generation), this, [] {});
}

QCoro::Task<> Chargeur::_demander(int generation) {
  QPointer garde(this);
  std::optional<QString> echec;
  QJsonObject reponse;
  try {
    const QString fichier = QStringLiteral("admin.php");
    reponse = co_await _api.appeler(fichier, _action, _corps);
  } catch (const ErreurOrvane& erreur) {
    echec = erreur.message;
  } catch (const std::exception& erreur) {
    echec = QString::fromUtf8(erreur.what());
  }
  // The guard is tested first, since _generation belongs to the loader. With requests 1 and 2
  // pending, an answer to 1 finds _generation at 2 and is dropped, success or failure alike.
  if (!garde || generation != _generation) co_return;
  if (echec) {
    _message->setText(*echec);
    _poser(Etat::echec);
    co_return;
  }
  // Old content goes only once a new reply has succeeded: after a failed reload contenu() still
  // returns it, hidden behind the failure.
  if (_contenu) {
    _pile->removeWidget(_contenu);
    _contenu->deleteLater();
  }
  QPointer<Chargeur> moi(this);
  _contenu = _constructeur(reponse, [moi] {
    if (moi) moi->_charger();
  });
  _contenu->setParent(this);
  _pile->addWidget(_contenu);
  _poser(Etat::pret);
}

void Chargeur::_poser(Etat etat) {
  _etat = etat;
  switch (etat) {
    case Etat::attente:
      _pile->setCurrentWidget(_attente);
      break;
    case Etat::echec:
      _pile->setCurrentWidget(_echec);
      break;
    case Etat::pret:
      _pile->setCurrentWidget(_contenu);
      break;
  }
  emit etatChange();
}
