/*
 * Builds the sign-up card, with a phone field that pairs a country chip with a number, and creates
 * the account through the session. The form owns the chosen country in _pays: _pickCountry changes
 * it, then pushes it to the chip and to the format preview. The preview and _submit both go
 * through composePhone, so the user sees the number in the form in which it is sent. After a
 * successful inscription, the session's state decides between returning to the first page and
 * moving to the confirmation page.
 */
#include "auth_signup.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <cmath>

#include "auth_button.h"
#include "auth_confirmation.h"
#include "auth_country_sheet.h"
#include "auth_field.h"
#include "auth_pieces.h"
#include "auth_shell.h"
#include <app/apparence/controles/chip_choice.h>
#include <app/apparence/controles/panel_colours.h>
#include <app/apparence/controles/themed_text.h>
#include <app/apparence/icones.h>
#include <app/navigation/navigateur.h>
#include <app/apparence/polices.h>

namespace {

// Shared by the first and last name. Spaces alone count as empty, but the text itself is not
// altered.
std::optional<QString> requis(const QString& texte) {
  if (texte.trimmed().isEmpty()) return QStringLiteral("Requis.");
  return std::nullopt;
}

}  // namespace

// The country chip: the flag, "+" and the dial code, and a small arrow.
class PhoneField::Puce : public QAbstractButton {
 public:
  explicit Puce(QWidget* parent) : QAbstractButton(parent) {
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    setFont(Polices::texte(14, QFont::DemiBold));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  }

  // Flag and text are stored before the resize because sizeHint measures both; the chip's width
  // therefore follows the length of the dial code.
  void setPays(const Country& pays) {
    _drapeau = pays.flag();
    setText(u'+' + pays.indicatif);
    setFixedSize(sizeHint());
    update();
  }

  // From the left: 12 of padding, the flag, a gap of 6, the code, 22 for the arrow and 6 of
  // padding. A flag 20 wide and a code 32 wide give 98. paintEvent walks through the same offsets.
  QSize sizeHint() const override {
    const QFontMetricsF mesures(font());
    const double largeur = 12 + mesures.horizontalAdvance(_drapeau) + 6 + mesures.horizontalAdvance(text()) + 22 + 6;
    return {static_cast<int>(std::ceil(largeur)), 46};
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    const PanelColours couleurs = PanelColours::current();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Focus shows in the outline and hover in the background, so both can be visible together.
    painter.setPen(QPen(hasFocus() ? couleurs.accent : couleurs.lines, 1));
    painter.setBrush(underMouse() ? blend(couleurs.pageBackground, couleurs.accent, 0.08) : couleurs.pageBackground);
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    const QFontMetricsF mesures(font());
    double x = 12;
    painter.setFont(font());
    painter.setPen(couleurs.mainText);
    // The extra pixel keeps a fractional width from clipping the text. It is not added to x, so
    // the spacing still matches sizeHint.
    painter.drawText(QRectF(x, 0, mesures.horizontalAdvance(_drapeau) + 1, height()), Qt::AlignVCenter, _drapeau);
    x += mesures.horizontalAdvance(_drapeau) + 6;
    painter.drawText(QRectF(x, 0, mesures.horizontalAdvance(text()) + 1, height()), Qt::AlignVCenter, text());
    x += mesures.horizontalAdvance(text());
    painter.setFont(Icones::police(20));
    painter.setPen(couleurs.labelText);
    painter.drawText(QRectF(x, 0, 22, height()), Qt::AlignCenter, Icones::texte(Icones::code(u"arrow_drop_down")));
  }

 private:
  QString _drapeau;
};

// Both pointers name the same object, once as Puce for setPays and once under the type used for
// the layout and the click. Members are initialised in declaration order, so _puceChoix has to be
// declared before _puce.
PhoneField::PhoneField(const Country& pays, std::function<void()> ouvrirChoix, QWidget* parent)
    : QWidget(parent), _puceChoix(new Puce(this)), _puce(_puceChoix) {
  auto* ligne = new QHBoxLayout(this);
  ligne->setContentsMargins(0, 0, 0, 0);
  ligne->setSpacing(8);
  _puce->setObjectName(QStringLiteral("pays"));
  _puceChoix->setPays(pays);
  connect(_puce, &QAbstractButton::clicked, this, [ouvrirChoix = std::move(ouvrirChoix)] {
    if (ouvrirChoix) ouvrirChoix();
  });
  // Aligned to the top so the chip stays level with the field's upper edge if the field grows
  // taller.
  ligne->addWidget(_puce, 0, Qt::AlignTop);

  AuthField::Options numero;
  numero.indice = kExemple;
  numero.icone = QStringLiteral("phone");
  numero.clavier = AuthField::Clavier::telephone;
  numero.permis = QRegularExpression(QStringLiteral("[0-9 ]"));
  // Spaces are permitted but do not count: "06 12 3" has five digits and is refused, while "06 12
  // 34" has six and passes. There is no upper limit in this rule.
  numero.regle = [](const QString& texte) -> std::optional<QString> {
    int chiffres = 0;
    for (const QChar c : texte) chiffres += c >= u'0' && c <= u'9' ? 1 : 0;
    if (chiffres < 6) return QStringLiteral("Numéro incomplet.");
    return std::nullopt;
  };
  _numero = new AuthField(std::move(numero), this);
  ligne->addWidget(_numero, 1, Qt::AlignTop);
}

void PhoneField::setPays(const Country& pays) { _puceChoix->setPays(pays); }

SignUpForm::SignUpForm(SessionOrvane& session, QWidget* parent) : AuthForm(session, parent) {
  setObjectName(QStringLiteral("SignUpForm"));
  AuthCard* carte = _disposer(QStringLiteral("Créez votre compte en une minute"));

  _civilites = new ChipChoice(_civilite,
                              {{QStringLiteral("M."), QStringLiteral("M."), QString()},
                               {QStringLiteral("Mme"), QStringLiteral("Mme"), QString()},
                               {QStringLiteral("Mlle"), QStringLiteral("Mlle"), QString()}},
                              [this](const QVariant& valeur) {
                                // _civilite is the value that _submit sends; the chips are then
                                // set from it so that the display follows the stored choice.
                                _civilite = valeur.toString();
                                _civilites->setSelected(_civilite);
                              });
  carte->ajouter(empiler({new AuthFieldLabel(QStringLiteral("Civilité")), _civilites}, 6));

  _prenom = new AuthField(optionsNom(QStringLiteral("Marie"), QStringLiteral("person"), requis), this);
  _nom = new AuthField(optionsNom(QStringLiteral("Dupont"), QStringLiteral("badge"), requis), this);
  auto* noms = new QWidget(this);
  auto* ligneNoms = new QHBoxLayout(noms);
  ligneNoms->setContentsMargins(0, 0, 0, 0);
  ligneNoms->setSpacing(10);
  ligneNoms->addWidget(empiler({new AuthFieldLabel(QStringLiteral("Prénom")), _prenom}, 6), 1, Qt::AlignTop);
  ligneNoms->addWidget(empiler({new AuthFieldLabel(QStringLiteral("Nom")), _nom}, 6), 1, Qt::AlignTop);
  carte->ajouter(noms);

  _email = new AuthField(AuthField::optionsEmail(), this);
  carte->ajouter(empiler({new AuthFieldLabel(QStringLiteral("Adresse e-mail")), _email}, 6));

  _telephone = new PhoneField(_pays, [this] { _pickCountry(); }, this);
  _format = new ThemedText(QString(), Polices::texte(11.5), [] { return PanelColours::current().hintText; }, this);
  _format->setContentsMargins(2, 0, 0, 0);
  // Refreshes the preview on each change of the number, including a change made by code.
  connect(_telephone->numero()->saisie(), &QLineEdit::textChanged, this, [this] { _actualiserFormat(); });
  carte->ajouter(empiler({new AuthFieldLabel(QStringLiteral("Téléphone")), _telephone, _format}, 6));

  AuthField::Options motDePasse;
  motDePasse.indice = QStringLiteral("Au moins 8 caractères");
  motDePasse.icone = QStringLiteral("lock");
  motDePasse.masque = true;
  motDePasse.regle = [](const QString& texte) -> std::optional<QString> {
    if (texte.size() < 8) return QStringLiteral("Au moins 8 caractères.");
    return std::nullopt;
  };
  _motDePasse = new AuthField(std::move(motDePasse), this);
  _motDePasse->ajouterOeil(true);
  carte->ajouter(empiler({new AuthFieldLabel(QStringLiteral("Mot de passe")), _motDePasse}, 6));

  _creer = new AuthButton(QStringLiteral("Créer le compte"), [this] { _submit(); });
  carte->ajouter(_creer);
  _dejaInscrit = new AuthLien(QStringLiteral("J'ai déjà un compte"), [this] {
    if (Navigateur* navigateur = _navigateur()) navigateur->pop();
  });
  carte->ajouter(_dejaInscrit, Qt::AlignHCenter);

  _principal(_creer);
  _bloquerPendant(_dejaInscrit);
  // Fills the preview once by hand, as no textChanged signal has arrived yet. It reads _telephone
  // and writes to _format, so both must exist by now.
  _actualiserFormat();
}

void SignUpForm::_actualiserFormat() {
  const QString numero = _telephone->numero()->texte();
  // An empty field previews the example number instead, so the line shows a complete format before
  // anything is typed.
  _format->setText(QStringLiteral("Envoyé au format ") + composePhone(_pays, numero.isEmpty() ? PhoneField::kExemple : numero));
}

QCoro::Task<> SignUpForm::_pickCountry() {
  QPointer<SignUpForm> self = this;
  const std::optional<Country> choix = co_await CountrySheet::choisir(this);
  // Without a choice the current country stays as it is; the form may also have gone while the
  // sheet was open.
  if (!self || !choix) co_return;
  // Stored first, because _actualiserFormat composes the preview from _pays.
  _pays = *choix;
  _telephone->setPays(_pays);
  _actualiserFormat();
}

QCoro::Task<> SignUpForm::_submit() {
  QPointer<SignUpForm> self = this;
  if (occupe()) co_return;
  bool valable = true;
  // valider() stands on the left of && so that it runs for every field. If the e-mail fails,
  // `valable` becomes false, yet the password is still checked; the other way round, the loop
  // would skip it.
  for (AuthField* champ : {_prenom, _nom, _email, _telephone->numero(), _motDePasse}) valable = champ->valider() && valable;
  if (!valable) co_return;
  _poserOccupe(true);
  _poserErreur(std::nullopt);

  // Handed to _essayer to receive the list that inscription yields, then passed on to the
  // confirmation form. It lives in the coroutine frame, so it outlasts the wait.
  QStringList canaux;
  const QString email = _email->texte();
  const QString motDePasse = _motDePasse->texte();
  const QString nom = _nom->texte();
  const QString prenom = _prenom->texte();
  const QString telephone = composePhone(_pays, _telephone->numero()->texte());
  QCoro::Task<QStringList> operation = _session.inscription(_civilite, email, motDePasse, nom, prenom, telephone);
  const std::optional<Echec> echec = co_await _essayer(std::move(operation), canaux);
  if (!self) co_return;
  // A failure gives the controls back for another try. When a page change follows a success, the
  // form stays busy, since it is about to leave.
  if (echec) {
    _poserErreur(echec->message);
    _poserOccupe(false);
    co_return;
  }
  Navigateur* navigateur = _navigateur();
  // With no navigator there is nowhere to go, so the form is simply made usable again.
  if (navigateur == nullptr) {
    _poserOccupe(false);
    co_return;
  }
  // An account can be signed in straight away or still need confirming. In the second case the
  // page is replaced rather than covered, so the completed form does not remain underneath the
  // confirmation.
  if (_session.connecte()) {
    // Signed in at once: the root shows the recorder once the pages above it are gone.
    navigateur->popToFirst();
    co_return;
  }
  // This page leaves for the confirmation page.
  navigateur->replace(std::make_unique<AuthShell>(
      std::make_unique<ConfirmationForm>(_email->texte().trimmed(), canaux, std::nullopt, _session)));
}
