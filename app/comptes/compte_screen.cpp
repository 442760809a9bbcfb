/*
 * Builds the account page and its e-mail change dialog as widgets drawn from the session's current
 * state. Saving the profile and both dialog steps follow one pattern: raise a busy flag, redraw,
 * await the session, then record a message or an error and redraw. Redrawing goes through the
 * _actualiser method of each class, which derives visibility, texts and enabled states from the
 * members, so a handler changes the members first and calls it after. The coroutines hold a
 * QPointer to their object and test it after the wait, because the widget may have been destroyed
 * in the meantime.
 */
#include "compte_screen.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include <app/aide/a_propos.h>
#include "auth_button.h"
#include "auth_pieces.h"
#include <app/apparence/controles/chip_choice.h>
#include <app/apparence/controles/themed_text.h>
#include <app/apparence/icones.h>
#include <app/navigation/navigateur.h>
#include <app/apparence/polices.h>
#include <app/services/session_orvane.h>

namespace {

constexpr int kLargeurMax = 640;
const QString kEnregistrer = QStringLiteral("Enregistrer");
const QString kEnregistrement = QStringLiteral("Enregistrement…");

// Keeps ASCII digits only, so "+243 81 234 5678" becomes "243812345678". Digits of other scripts
// are dropped like punctuation, and a text without digits gives an empty string.
QString chiffres(const QString& texte) {
  QString seuls;
  for (const QChar c : texte) {
    if (c >= u'0' && c <= u'9') seuls += c;
  }
  return seuls;
}

// The e-mail change: the new address, then, once a code went out, the code received there.
class DialogueEmail : public DialogueOrvane {
 public:
  // Every widget is created here, including those of the second step; the _actualiser call near
  // the end hides what does not apply yet, so it must come after all the pointers are set.
  DialogueEmail(QWidget* contexte, SessionOrvane& session, const QString& actuelle)
      : DialogueOrvane(contexte, QStringLiteral("Modifier l'adresse e-mail")), _session(session) {
    setObjectName(QStringLiteral("dialogueEmail"));
    setFixedWidth(400);
    auto* adresse = new ThemedText(QStringLiteral("Adresse actuelle : ") + actuelle, Polices::texte(12.5),
                                   &CouleursCompte::discret, this);
    adresse->setElided(true);
    contenu()->addWidget(adresse);
    _nouvelle = new Champ(QStringLiteral("Nouvelle adresse e-mail"), this);
    _nouvelle->setObjectName(QStringLiteral("nouvelleAdresse"));
    _nouvelle->saisie()->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    contenu()->addWidget(_nouvelle);
    _messageServeur = new TexteSelectionnable(Polices::texte(12.5), &CouleursCompte::discret, this);
    _messageServeur->setObjectName(QStringLiteral("messageServeur"));
    contenu()->addWidget(_messageServeur);
    _code = new Champ(QStringLiteral("Code reçu à cette adresse"), this);
    _code->setObjectName(QStringLiteral("code"));
    // The field accepts six characters at most. The digits hint on the next line only guides an
    // on-screen keyboard and does not filter what is typed.
    _code->saisie()->setMaxLength(6);
    _code->saisie()->setInputMethodHints(Qt::ImhDigitsOnly);
    contenu()->addWidget(_code);
    _erreur = new TexteSelectionnable(Polices::texte(12.5), &CouleursCompte::erreur, this);
    _erreur->setObjectName(QStringLiteral("erreurEmail"));
    contenu()->addWidget(_erreur);

    ajouterBouton(QStringLiteral("Annuler"), std::nullopt)->setObjectName(QStringLiteral("annuler"));
    _renvoyer = ajouterAction(QStringLiteral("Renvoyer le code"), [this] { QCoro::connect(_demander(), this, [] {}); });
    _renvoyer->setObjectName(QStringLiteral("renvoyer"));
    // One button serves both steps: the lambda reads _codeEnvoye at click time, so the same click
    // first requests the code and later confirms it.
    _principal = ajouterAction(QStringLiteral("Recevoir un code"), [this] {
      QCoro::connect(_codeEnvoye ? _confirmer() : _demander(), this, [] {});
    }, true);
    _principal->setObjectName(QStringLiteral("principal"));
    _principal->setFixedWidth(150);
    _actualiser();
    _nouvelle->saisie()->setFocus();
  }

  bool confirme() const { return _confirme; }

 private:
  // Used for the first request and for a resend. If a resend fails, _codeEnvoye and _message keep
  // their earlier values, so the dialog stays on the code step and shows the error beside the
  // previous server message.
  QCoro::Task<> _demander() {
    QPointer garde(this);
    // Raised before the first wait, so _actualiser disables both action buttons and a second click
    // cannot start a parallel request.
    _occupe = true;
    _messageErreur.reset();
    _actualiser();
    try {
      const QString email = _nouvelle->saisie()->text();
      const QString message = co_await _session.changerEmail(email);
      // After the wait no member may be touched until this test passes: closing the dialog during
      // the request can destroy it while the coroutine is still suspended.
      if (!garde) co_return;
      _message = message;
      _codeEnvoye = true;
    } catch (const ErreurOrvane& erreur) {
      if (!garde) co_return;
      _messageErreur = erreur.message;
    }
    _occupe = false;
    _actualiser();
    // The focus moves only after _actualiser has made the code field visible, as a hidden field
    // cannot take it.
    if (_codeEnvoye) _code->saisie()->setFocus();
  }

  QCoro::Task<> _confirmer() {
    QPointer garde(this);
    _occupe = true;
    _messageErreur.reset();
    _actualiser();
    try {
      // The address field has been disabled since the code went out, so this text is still the
      // address that received the code.
      const QString email = _nouvelle->saisie()->text();
      const QString code = _code->saisie()->text();
      co_await _session.confirmerEmail(email, code);
      if (!garde) co_return;
      _confirme = true;
      // The success path answers the dialog and leaves at once, without clearing _occupe, so the
      // buttons are not enabled again on a dialog that is finishing.
      repondre(true);
      co_return;
    } catch (const ErreurOrvane& erreur) {
      if (!garde) co_return;
      _messageErreur = erreur.message;
    }
    // Reached only after a refusal. The typed code is left in place and the buttons come back, so
    // the user can correct it or ask for another.
    _occupe = false;
    _actualiser();
  }

  void _actualiser() {
    // The address is locked once a code went out; editing it afterwards would send _confirmer an
    // address that does not match the code.
    _nouvelle->saisie()->setEnabled(!_codeEnvoye);
    _messageServeur->setVisible(_codeEnvoye);
    _messageServeur->setTexte(_message.value_or(QString()));
    _code->setVisible(_codeEnvoye);
    _erreur->setVisible(_messageErreur.has_value());
    _erreur->setTexte(_messageErreur.value_or(QString()));
    _renvoyer->setVisible(_codeEnvoye);
    _renvoyer->setEnabled(!_occupe);
    _principal->setText(_codeEnvoye ? QStringLiteral("Confirmer") : QStringLiteral("Recevoir un code"));
    _principal->setEnabled(!_occupe);
    // Called last, because the rows shown or hidden above change the space the dialog needs.
    ajuster();
  }

  SessionOrvane& _session;
  Champ* _nouvelle;
  TexteSelectionnable* _messageServeur;
  Champ* _code;
  TexteSelectionnable* _erreur;
  QAbstractButton* _renvoyer;
  QAbstractButton* _principal;
  bool _codeEnvoye = false;
  bool _occupe = false;
  bool _confirme = false;
  std::optional<QString> _message;
  std::optional<QString> _messageErreur;
};

}  // namespace

// A null session selects the shared instance; a given one is held by reference and must outlive
// the screen. The order at the end matters: fields first, then the signal connection, then a first
// redraw from the known state, and the refresh last.
CompteScreen::CompteScreen(SessionOrvane* session, QWidget* parent)
    : PageTitree(QStringLiteral("Mon compte"), kLargeurMax, parent),
      _session(session != nullptr ? *session : SessionOrvane::instance()) {
  setObjectName(QStringLiteral("compte"));
  _contenu = new QWidget(this);
  auto* pile = new QVBoxLayout(_contenu);
  pile->setContentsMargins(0, 0, 0, 0);
  pile->setSpacing(14);
  colonne()->addWidget(_contenu);
  colonne()->addStretch(1);

  _horsLigne = new ThemedText(QStringLiteral("Hors ligne : les informations affichées sont celles de la dernière "
                                             "connexion."),
                              Polices::texte(12), &CouleursCompte::attention, _contenu);
  _horsLigne->setObjectName(QStringLiteral("horsLigne"));
  _horsLigne->setWrapped(1.3);
  pile->addWidget(_horsLigne);

  auto* profil = new Carte(QStringLiteral("Profil"), _contenu);
  QVBoxLayout* lignes = profil->lignes();
  _erreur = new AuthErreur(std::nullopt, profil);
  lignes->addWidget(_erreur);
  _confirmation = new ThemedText(QString(), Polices::texte(13), &CouleursCompte::succes, profil);
  _confirmation->setObjectName(QStringLiteral("confirmation"));
  lignes->addWidget(_confirmation);

  auto* rangeeEmail = new QHBoxLayout();
  rangeeEmail->setSpacing(8);
  auto* icone = new ThemedText(Icones::texte(Icones::code(u"mail")), Icones::police(18), &CouleursCompte::discret, profil);
  rangeeEmail->addWidget(icone);
  _email = new ThemedText(QString(), Polices::texte(13.5), &CouleursCompte::discret, profil);
  _email->setObjectName(QStringLiteral("email"));
  _email->setElided(true);
  rangeeEmail->addWidget(_email, 1);
  _modifierEmail = boutonTexte(QStringLiteral("Modifier l'adresse"), QString(), {}, [this] {
    // The session may have no state when the button is clicked, so the address falls back to an
    // empty string instead of reading an empty optional.
    const QString actuelle = _session.etat() ? _session.etat()->compte.email : QString();
    QCoro::connect(_changerEmail(actuelle), this, [] {});
  }, profil);
  _modifierEmail->setObjectName(QStringLiteral("modifierEmail"));
  rangeeEmail->addWidget(_modifierEmail);
  lignes->addLayout(rangeeEmail);

  // Value and label are the same text, so _civilite holds exactly what the chip shows, for example
  // "Mme". No chip is selected until the profile value is applied further down.
  _civilites = new ChipChoice(QVariant(), {{QStringLiteral("M."), QStringLiteral("M."), {}},
                                           {QStringLiteral("Mme"), QStringLiteral("Mme"), {}},
                                           {QStringLiteral("Mlle"), QStringLiteral("Mlle"), {}}},
                              [this](const QVariant& valeur) {
                                _civilite = valeur.toString();
                                // The selection is handed back explicitly, which keeps the
                                // highlighted chip and _civilite in step.
                                _civilites->setSelected(_civilite);
                              },
                              profil);
  _civilites->setObjectName(QStringLiteral("civilites"));
  lignes->addWidget(_civilites);

  auto* noms = new QHBoxLayout();
  noms->setSpacing(12);
  _prenom = new Champ(QStringLiteral("Prénom"), profil);
  _prenom->setObjectName(QStringLiteral("prenom"));
  _nom = new Champ(QStringLiteral("Nom"), profil);
  _nom->setObjectName(QStringLiteral("nom"));
  noms->addWidget(_prenom, 1);
  noms->addWidget(_nom, 1);
  lignes->addLayout(noms);
  _telephone = new Champ(QStringLiteral("Téléphone (indicatif compris, ex. 243812345678)"), profil);
  _telephone->setObjectName(QStringLiteral("telephone"));
  lignes->addWidget(_telephone);
  _enregistrerBouton = new AuthButton(kEnregistrer, [this] { QCoro::connect(_enregistrer(), this, [] {}); },
                                      AuthButton::Style::contour, profil);
  _enregistrerBouton->setObjectName(QStringLiteral("enregistrer"));
  _enregistrerBouton->setFixedHeight(42);
  lignes->addWidget(_enregistrerBouton);
  pile->addWidget(profil);

  auto* machine = new Carte(QStringLiteral("Cette machine"), _contenu);
  _poste = new ThemedText(QString(), Polices::texte(13.5), &CouleursCompte::discret, machine);
  _poste->setObjectName(QStringLiteral("poste"));
  machine->lignes()->addWidget(_poste);
  _identifiant = new TexteSelectionnable(Polices::texte(11.5), &CouleursCompte::discret, machine);
  _identifiant->setObjectName(QStringLiteral("identifiant"));
  machine->lignes()->addWidget(_identifiant);
  pile->addWidget(machine);

  auto* bas = new QHBoxLayout();
  _aPropos = boutonTexte(QStringLiteral("À propos d'Orvane"), QStringLiteral("info"), {},
                         [this] { QCoro::connect(ouvrirAPropos(this), this, [] {}); }, _contenu);
  _aPropos->setObjectName(QStringLiteral("aPropos"));
  _deconnexion = boutonTexte(QStringLiteral("Se déconnecter"), QStringLiteral("logout"), &CouleursCompte::erreur,
                             [this] { QCoro::connect(_seDeconnecter(), this, [] {}); }, _contenu);
  _deconnexion->setObjectName(QStringLiteral("deconnexion"));
  bas->addWidget(_aPropos);
  bas->addStretch(1);
  bas->addWidget(_deconnexion);
  pile->addLayout(bas);

  // The fields take the profile once; what the user types afterwards stays.
  if (_session.etat()) {
    const CompteOrvane& compte = _session.etat()->compte;
    _prenom->saisie()->setText(compte.prenom);
    _nom->saisie()->setText(compte.nom);
    _telephone->saisie()->setText(compte.telephone);
    _civilite = compte.civilite;
  }
  _civilites->setSelected(_civilite);
  // Connected before the refresh starts, so a change signalled during that refresh already reaches
  // the screen.
  connect(&_session, &SessionOrvane::aChange, this, &CompteScreen::_actualiser);
  _actualiser();
  QCoro::connect(_session.rafraichir(), this, [] {});
}

// Runs on each session change as well as after local ones. It deliberately leaves the name, phone
// and civility inputs alone, since rewriting them here would erase unsaved typing.
void CompteScreen::_actualiser() {
  const bool compte = _session.etat().has_value();
  _contenu->setVisible(compte);
  // Without a session state the content is hidden, and the return protects the dereference of
  // etat() below.
  if (!compte) return;
  _horsLigne->setVisible(!_session.enLigne());
  _erreur->setMessage(_messageErreur);
  _confirmation->setVisible(_messageConfirmation.has_value());
  _confirmation->setText(_messageConfirmation.value_or(QString()));
  _email->setText(_session.etat()->compte.email);
  const MachineOrvane& machine = _session.machine();
  _poste->setText(machine.nomPoste + QStringLiteral(" · ") + machine.plateforme);
  // Only the first 12 characters of the identifier are displayed; a shorter one is shown whole.
  _identifiant->setTexte(QStringLiteral("Identifiant : ") + machine.identifiant.left(12));
  _enregistrerBouton->setText(_occupe ? kEnregistrement : kEnregistrer);
  _enregistrerBouton->setEnabled(!_occupe);
  _enregistrerBouton->update();
}

// Callable from outside as well as from the button, so the busy test stands here and not only in
// the button's enabled state.
QCoro::Task<> CompteScreen::_enregistrer() {
  if (_occupe) co_return;
  QPointer garde(this);
  _occupe = true;
  _messageErreur.reset();
  // Both messages are cleared before the request, so an old success never stands next to a new
  // error.
  _messageConfirmation.reset();
  _actualiser();
  try {
    const QString nom = _nom->saisie()->text();
    const QString prenom = _prenom->saisie()->text();
    // Only the text sent is reduced to digits; the field keeps the spaces or the plus sign the
    // user typed.
    const QString telephone = chiffres(_telephone->saisie()->text());
    co_await _session.modifierProfil(_civilite, nom, prenom, telephone);
    if (garde) _messageConfirmation = QStringLiteral("Profil enregistré.");
  } catch (const ErreurOrvane& erreur) {
    if (garde) _messageErreur = erreur.message;
  }
  // The branches above write members only while the screen exists; this test covers the redraw for
  // both outcomes.
  if (!garde) co_return;
  _occupe = false;
  _actualiser();
}

// The address is taken by value, so the coroutine owns its copy for as long as the dialog is open.
QCoro::Task<> CompteScreen::_changerEmail(QString actuelle) {
  QPointer garde(this);
  auto* dialogue = new DialogueEmail(this, _session, actuelle);
  const std::optional<bool> fin = co_await DialogueOrvane::attendre(dialogue);
  // An empty optional and false both mean that nothing was changed, so the page keeps its messages
  // as they were.
  if (fin == true && garde) {
    _messageErreur.reset();
    _messageConfirmation = QStringLiteral("Adresse e-mail modifiée.");
    _actualiser();
  }
}

QCoro::Task<> CompteScreen::_seDeconnecter() {
  QPointer garde(this);
  co_await _session.deconnexion();
  if (!garde) co_return;
  // The navigator is looked up after the sign-out has completed, and may be null when the screen
  // is not inside one.
  if (Navigateur* navigateur = Navigateur::de(this)) navigateur->popToFirst();
}
