/*
 * Builds the password reset card and runs its two session calls as coroutines. The address row
 * stays on screen throughout; once demanderCode succeeds, _envoyer sets _codeEnvoye and
 * _montrerEtat swaps the first button for the code and password fields. _valider then hands
 * address, code and new password to reinitialiser. Both coroutines test and set the same busy
 * state from AuthForm, so neither starts while the other is waiting.
 */
#include "auth_oubli.h"

#include <QVBoxLayout>

#include "auth_button.h"
#include "auth_field.h"
#include "auth_pieces.h"
#include <app/apparence/controles/panel_colours.h>
#include <app/apparence/controles/themed_text.h>
#include <app/navigation/navigateur.h>
#include <app/apparence/polices.h>

OubliForm::OubliForm(const QString& email, SessionOrvane& session, QWidget* parent) : AuthForm(session, parent) {
  setObjectName(QStringLiteral("OubliForm"));
  AuthCard* carte = _disposer(QStringLiteral("Choisir un nouveau mot de passe"));

  _email = new AuthField(AuthField::optionsEmail(), this);
  _email->setTexte(email);
  carte->ajouter(empiler({new AuthFieldLabel(QStringLiteral("Adresse e-mail du compte")), _email}, 6));

  _recevoir = new AuthButton(QStringLiteral("Recevoir un code"), [this] { _envoyer(); });
  carte->ajouter(_recevoir);

  auto* note = new ThemedText(
      QStringLiteral("Si un compte existe à cette adresse, un code à 6 chiffres vient de partir par e-mail et sur WhatsApp."),
      Polices::texte(12.5), [] { return PanelColours::current().labelText; });
  note->setWrapped(1.35);

  AuthField::Options code;
  code.indice = QStringLiteral("000000");
  code.icone = QStringLiteral("pin");
  code.clavier = AuthField::Clavier::nombre;
  code.permis = QRegularExpression(QStringLiteral("[0-9]"));
  code.longueurMax = 6;
  // A rule returns the message to show, or nullopt when the text is acceptable. This one counts
  // characters only: "12345" gets the message and "123456" passes, while the digits themselves are
  // left to the `permis` pattern.
  code.regle = [](const QString& texte) -> std::optional<QString> {
    if (texte.size() != 6) return QStringLiteral("Le code compte 6 chiffres.");
    return std::nullopt;
  };
  _code = new AuthField(std::move(code), this);

  AuthField::Options nouveau;
  nouveau.indice = QStringLiteral("Au moins 8 caractères");
  nouveau.icone = QStringLiteral("lock");
  nouveau.masque = true;
  nouveau.regle = [](const QString& texte) -> std::optional<QString> {
    if (texte.size() < 8) return QStringLiteral("Au moins 8 caractères.");
    return std::nullopt;
  };
  // Enter in this field and the button below take the same path, so the busy test inside _valider
  // covers both.
  nouveau.surEntree = [this] { _valider(); };
  _nouveau = new AuthField(std::move(nouveau), this);
  _nouveau->ajouterOeil(false);

  _enregistrer = new AuthButton(QStringLiteral("Enregistrer et se connecter"), [this] { _valider(); });
  _renvoyer = new AuthLien(QStringLiteral("Renvoyer le code"), [this] { _envoyer(); });

  // One container holds the whole second step, so a single setVisible call shows or hides it.
  auto* etape = new QWidget(this);
  auto* colonne = new QVBoxLayout(etape);
  colonne->setContentsMargins(0, 0, 0, 0);
  colonne->setSpacing(12);
  colonne->addWidget(note);
  colonne->addWidget(empiler({new AuthFieldLabel(QStringLiteral("Code reçu")), _code}, 6));
  colonne->addWidget(empiler({new AuthFieldLabel(QStringLiteral("Nouveau mot de passe")), _nouveau}, 6));
  colonne->addWidget(_enregistrer);
  colonne->addWidget(_renvoyer, 0, Qt::AlignHCenter);
  _etapeCode = etape;
  carte->ajouter(_etapeCode);

  _retour = new AuthLien(QStringLiteral("Retour à la connexion"), [this] {
    if (Navigateur* navigateur = _navigateur()) navigateur->pop();
  });
  carte->ajouter(_retour, Qt::AlignHCenter);

  _principal(_recevoir);
  _principal(_enregistrer);
  _bloquerPendant(_renvoyer);
  _bloquerPendant(_retour);
  _montrerEtat();
}

// Exactly one of the two is visible at a time. It needs both widgets built, hence its place at the
// end of the constructor.
void OubliForm::_montrerEtat() {
  _recevoir->setVisible(!_codeEnvoye);
  _etapeCode->setVisible(_codeEnvoye);
}

QCoro::Task<> OubliForm::_envoyer() {
  // The form can be destroyed while the call is pending. The guard and the locals live in the
  // coroutine frame, so they can still be read afterwards, but no member may be touched until
  // `self` has been tested.
  QPointer<OubliForm> self = this;
  if (occupe()) co_return;
  if (const std::optional<QString> message = validateEmail(_email->texte())) {
    _poserErreur(*message);
    co_return;
  }
  _poserOccupe(true);
  _poserErreur(std::nullopt);

  const QString email = _email->texte();
  QCoro::Task<> operation = _session.demanderCode(email);
  const std::optional<Echec> echec = co_await _essayer(std::move(operation));
  if (!self) co_return;
  if (echec) {
    _poserErreur(echec->message);
  } else {
    // Only success moves the form on. A resend that fails shows its message and leaves the code
    // step open.
    _codeEnvoye = true;
    _montrerEtat();
  }
  _poserOccupe(false);
}

QCoro::Task<> OubliForm::_valider() {
  QPointer<OubliForm> self = this;
  if (occupe()) co_return;
  // Three separate results rather than one && chain: each field is checked even when an earlier
  // one has failed.
  const bool emailValable = _email->valider();
  const bool codeValable = _code->valider();
  const bool nouveauValable = _nouveau->valider();
  if (!emailValable || !codeValable || !nouveauValable) co_return;
  _poserOccupe(true);
  _poserErreur(std::nullopt);

  const QString email = _email->texte();
  const QString code = _code->texte();
  const QString nouveau = _nouveau->texte();
  QCoro::Task<> operation = _session.reinitialiser(email, code, nouveau);
  const std::optional<Echec> echec = co_await _essayer(std::move(operation));
  if (!self) co_return;
  if (!echec) {
    // Signed in: the root shows the recorder once the pages above it are gone.
    if (Navigateur* navigateur = _navigateur()) navigateur->popToFirst();
    // The form stays busy here because its page is being removed; only a failure gives the
    // controls back for another try.
    co_return;
  }
  _poserErreur(echec->message);
  _poserOccupe(false);
}
