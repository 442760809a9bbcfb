/*
 * Builds the form that confirms an account with a six-digit code, and runs its two requests:
 * confirming and sending a new code. Both are coroutines that refuse to start while the form is
 * busy, mark it busy, await the session, then check that the form still exists before touching it.
 * A one-second timer counts _secondes down from 60, and _actualiser turns that count into the
 * resend link's text and state.
 */
#include "auth_confirmation.h"

#include <QLineEdit>

#include "auth_button.h"
#include "auth_field.h"
#include "auth_pieces.h"
#include <app/apparence/controles/panel_colours.h>
#include <app/apparence/controles/themed_text.h>
#include <app/navigation/navigateur.h>
#include <app/apparence/polices.h>

ConfirmationForm::ConfirmationForm(const QString& email, const QStringList& canaux,
                                   const std::optional<QString>& message, SessionOrvane& session, QWidget* parent)
    : AuthForm(session, parent), _email(email) {
  setObjectName(QStringLiteral("ConfirmationForm"));
  // A message from the caller replaces the whole sentence about the channels. _actualiser adds the
  // address below it at each refresh.
  _information = message.value_or(QStringLiteral("Nous venons d'envoyer un code à 6 chiffres ") +
                                  _libelleCanaux(canaux) + u'.');
  AuthCard* carte = _disposer(QStringLiteral("Confirmez votre compte"));

  _texte = new ThemedText(QString(), Polices::texte(13.5), [] { return PanelColours::current().labelText; }, this);
  _texte->setWrapped(1.4);
  carte->ajouter(_texte);

  AuthField::Options code;
  code.indice = QStringLiteral("000000");
  code.clavier = AuthField::Clavier::nombre;
  code.permis = QRegularExpression(QStringLiteral("[0-9]"));
  code.longueurMax = 6;
  code.grand = true;
  // Enter, the button and the sixth digit all lead to _valider, whose busy check keeps them from
  // sending two requests at once.
  code.surEntree = [this] { _valider(); };
  _code = new AuthField(std::move(code), this);
  // The sixth digit submits by itself.
  connect(_code->saisie(), &QLineEdit::textChanged, this, [this](const QString& texte) {
    // Fires at each change that leaves six characters, so correcting a digit after a refusal
    // submits again.
    if (texte.size() == 6) _valider();
  });
  carte->ajouter(empiler({new AuthFieldLabel(QStringLiteral("Code de confirmation")), _code}, 6));
  setFocusProxy(_code->saisie());

  _confirmer = new AuthButton(QStringLiteral("Confirmer"), [this] { _valider(); });
  carte->ajouter(_confirmer);
  _lienRenvoyer = new AuthLien(QString(), [this] { _renvoyer(); });
  carte->ajouter(_lienRenvoyer, Qt::AlignHCenter);
  _retour = new AuthLien(QStringLiteral("Retour à la connexion"), [this] {
    if (Navigateur* navigateur = _navigateur()) navigateur->popToFirst();
  });
  carte->ajouter(_retour, Qt::AlignHCenter);

  _principal(_confirmer);
  // The resend link is not registered here because its state also depends on the countdown;
  // _actualiser sets it.
  _bloquerPendant(_retour);

  _minuteur.setObjectName(QStringLiteral("attente"));
  _minuteur.setInterval(1000);
  connect(&_minuteur, &QTimer::timeout, this, [this] {
    --_secondes;
    // Once the count reaches 0 the timer stops, and the refresh below shows the link without its
    // countdown.
    if (_secondes < 1) _minuteur.stop();
    _actualiser();
  });
  // Has to come last: it refreshes _texte and _lienRenvoyer, which must exist by then.
  _lancerAttente();
}

QString ConfirmationForm::_libelleCanaux(const QStringList& canaux) {
  const bool whatsapp = canaux.contains(QStringLiteral("whatsapp"));
  const bool email = canaux.contains(QStringLiteral("email"));
  if (whatsapp && !email) return QStringLiteral("sur WhatsApp");
  if (email && !whatsapp) return QStringLiteral("par e-mail");
  // Also the answer for an empty list, or one that names neither channel.
  return QStringLiteral("sur WhatsApp et par e-mail");
}

void ConfirmationForm::_lancerAttente() {
  _minuteur.stop();
  _secondes = 60;
  _minuteur.start();
  _actualiser();
}

void ConfirmationForm::_actualiser() {
  // The line separator breaks the line without starting a new paragraph.
  _texte->setText(_information + QChar(QChar::LineSeparator) + QStringLiteral("Adresse : ") + _email);
  _lienRenvoyer->setText(_secondes > 0 ? QStringLiteral("Renvoyer le code (%1 s)").arg(_secondes)
                                       : QStringLiteral("Renvoyer le code"));
  // The link's width changes with its text, for example when the seconds disappear, so the layout
  // has to ask for its size again.
  _lienRenvoyer->updateGeometry();
  _lienRenvoyer->setEnabled(_secondes <= 0 && !occupe());
}

QCoro::Task<> ConfirmationForm::_valider() {
  // Kept in the coroutine's own frame, so it can still be tested if the form is destroyed during
  // the wait.
  QPointer<ConfirmationForm> self = this;
  if (occupe()) co_return;
  QString chiffres;
  for (const QChar c : _code->texte()) {
    // Keeps the digits 0 to 9 only. Six characters such as "12 345" leave five digits and get the
    // error below instead of a request.
    if (c >= u'0' && c <= u'9') chiffres += c;
  }
  if (chiffres.size() != 6) {
    _poserErreur(QStringLiteral("Le code compte 6 chiffres."));
    co_return;
  }
  _poserOccupe(true);
  _poserErreur(std::nullopt);

  QCoro::Task<> operation = _session.confirmerCompte(_email, chiffres);
  const std::optional<Echec> echec = co_await _essayer(std::move(operation));
  // Past this wait no member may be used before the check, as the form may have been closed
  // meanwhile.
  if (!self) co_return;
  if (!echec) {
    // The form stays busy after a success, so the code cannot be sent again while the page is
    // being left.
    if (Navigateur* navigateur = _navigateur()) navigateur->popToFirst();
    co_return;
  }
  _poserErreur(echec->message);
  _poserOccupe(false);
}

QCoro::Task<> ConfirmationForm::_renvoyer() {
  QPointer<ConfirmationForm> self = this;
  if (occupe()) co_return;
  _poserErreur(std::nullopt);
  _poserOccupe(true);

  QStringList canaux;
  QCoro::Task<QStringList> operation = _session.renvoyerCode(_email);
  // _essayer fills canaux, which is read only when there is no failure.
  const std::optional<Echec> echec = co_await _essayer(std::move(operation), canaux);
  if (!self) co_return;
  if (echec) {
    // A failure does not start a new 60-second wait and leaves the information text as it was.
    _poserErreur(echec->message);
  } else {
    _information = QStringLiteral("Un nouveau code vient de partir ") + _libelleCanaux(canaux) + u'.';
    _lancerAttente();
  }
  _poserOccupe(false);
}
