/*
 * Builds the sign-in card and sends its values to the session. _submit checks both fields, awaits
 * connexion and sorts the outcome: an unconfirmed account leads to the confirmation page, another
 * failure to a message on the form. The links to the reset and sign-up forms push a new AuthShell
 * on the navigator and pass on the same session.
 */
#include "auth_screen.h"

#include "auth_button.h"
#include "auth_confirmation.h"
#include "auth_field.h"
#include "auth_oubli.h"
#include "auth_pieces.h"
#include "auth_signup.h"
#include <app/navigation/navigateur.h>

SignInForm::SignInForm(SessionOrvane& session, QWidget* parent) : AuthForm(session, parent) {
  setObjectName(QStringLiteral("SignInForm"));
  AuthCard* carte = _disposer(std::nullopt);

  _email = new AuthField(AuthField::optionsEmail(), this);
  carte->ajouter(empiler({new AuthFieldLabel(QStringLiteral("Adresse e-mail")), _email}, 6));

  AuthField::Options motDePasse;
  motDePasse.indice = QStringLiteral("••••••••");
  motDePasse.icone = QStringLiteral("lock");
  motDePasse.masque = true;
  // Only an empty password is refused here; no minimum length is imposed on an existing one.
  motDePasse.regle = [](const QString& texte) -> std::optional<QString> {
    if (texte.isEmpty()) return QStringLiteral("Entrez votre mot de passe.");
    return std::nullopt;
  };
  motDePasse.surEntree = [this] { _submit(); };
  _motDePasse = new AuthField(std::move(motDePasse), this);
  _motDePasse->ajouterOeil(true);
  carte->ajouter(empiler({new AuthFieldLabel(QStringLiteral("Mot de passe")), _motDePasse}, 6));

  _oublie = new AuthLien(QStringLiteral("Mot de passe oublié ?"), [this] {
    if (Navigateur* navigateur = _navigateur()) {
      // The address typed so far is carried over, without surrounding spaces, to prefill the reset
      // form.
      navigateur->push(std::make_unique<AuthShell>(std::make_unique<OubliForm>(_email->texte().trimmed(), _session)));
    }
  });
  carte->ajouter(_oublie, Qt::AlignRight);

  _seConnecter = new AuthButton(QStringLiteral("Se connecter"), [this] { _submit(); });
  carte->ajouter(_seConnecter);
  carte->ajouter(new AuthSeparator(QStringLiteral("OU")));
  _creerCompte = new AuthButton(
      QStringLiteral("Créer le compte"),
      [this] {
        if (Navigateur* navigateur = _navigateur()) {
          navigateur->push(std::make_unique<AuthShell>(std::make_unique<SignUpForm>(_session)));
        }
      },
      AuthButton::Style::contour);
  carte->ajouter(_creerCompte);

  _principal(_seConnecter);
  _bloquerPendant(_oublie);
  _bloquerPendant(_creerCompte);
}

QCoro::Task<> SignInForm::_submit() {
  QPointer<SignInForm> self = this;
  if (occupe()) co_return;
  const bool emailValable = _email->valider();
  const bool motDePasseValable = _motDePasse->valider();
  if (!emailValable || !motDePasseValable) co_return;
  _poserOccupe(true);
  _poserErreur(std::nullopt);

  // On success the session notifies and the root puts the recorder in place of this screen.
  // The call's arguments are named locals: g++ 12 destroys temporaries of a co_await too early.
  const QString email = _email->texte();
  const QString motDePasse = _motDePasse->texte();
  QCoro::Task<> operation = _session.connexion(email, motDePasse);
  const std::optional<Echec> echec = co_await _essayer(std::move(operation));
  if (!self) co_return;
  // This code is the one failure that opens a page; its message travels there instead of being
  // shown here.
  if (echec && echec->code == QLatin1String("non_confirme")) {
    // Lifted before the wait on push, so the form is not held busy for as long as that wait lasts.
    _poserOccupe(false);
    if (Navigateur* navigateur = _navigateur()) {
      auto page = std::make_unique<AuthShell>(
          std::make_unique<ConfirmationForm>(_email->texte().trimmed(), QStringList(), echec->message, _session));
      co_await navigateur->push(std::move(page));
      // Each co_await is a new chance for the form to be destroyed, so the guard is tested again.
      if (!self) co_return;
    }
  } else if (echec) {
    _poserErreur(echec->message);
  }
  _poserOccupe(false);
}

AuthScreen::AuthScreen(SessionOrvane& session, QWidget* parent)
    : AuthShell(std::make_unique<SignInForm>(session), parent) {
  setObjectName(QStringLiteral("AuthScreen"));
}

// The cast holds because the constructor puts a SignInForm in the shell and AuthShell offers no
// way to replace it.
SignInForm* AuthScreen::signIn() const { return static_cast<SignInForm*>(formulaire()); }
