/*
 * Provides the text input of the account forms: a line edit in a painted box, an optional eye
 * button and an error line below. Typed or pasted text goes through FiltreSaisie when the options
 * give a character test, which trims the text instead of refusing it. valider runs the rule and
 * puts the result in the message label, the only place the error is kept: message() reads it from
 * there, and Boite picks its border from message(). Colours are set by reconstruire, which can be
 * run again at any time after construction.
 */
#include "auth_field.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QVBoxLayout>

#include <app/apparence/controles/panel_colours.h>
#include <app/apparence/controles/themed_text.h>
#include <app/apparence/icones.h>
#include <app/apparence/polices.h>

namespace {

constexpr int kHauteur = 46;
constexpr int kHauteurGrande = 62;
constexpr int kPlaceIcone = 40;

const QString kExempleAdresse = QStringLiteral("prenom.nom@exemple.fr");

}  // namespace

std::optional<QString> validateEmail(const QString& texte) {
  static const QRegularExpression adresse(QStringLiteral("^[^@\\s]+@[^@\\s]+\\.[^@\\s]{2,}$"),
                                          QRegularExpression::UseUnicodePropertiesOption);
  const QString saisie = texte.trimmed();
  if (saisie.isEmpty()) return QStringLiteral("Entrez votre adresse e-mail.");
  if (!adresse.match(saisie).hasMatch()) return QStringLiteral("Cette adresse ne semble pas valide.");
  return std::nullopt;
}

// The expression is matched against one character at a time, so it must describe a single allowed
// character, not the whole text.
FiltreSaisie::FiltreSaisie(QRegularExpression permis, int longueurMax, QObject* parent)
    : FiltreSaisie(
          [expression = std::move(permis)](char32_t caractere) {
            return expression.match(QString::fromUcs4(&caractere, 1)).hasMatch();
          },
          longueurMax, parent) {}

FiltreSaisie::FiltreSaisie(Permis permis, int longueurMax, QObject* parent)
    : QValidator(parent), _permis(std::move(permis)), _longueurMax(longueurMax) {}

// Rewrites the text in place and answers Acceptable whatever came in, so the line edit takes the
// filtered result. With digits allowed and a limit of 6, "12 34 56" with the cursor at 8 becomes
// "123456" with the cursor at 6.
QValidator::State FiltreSaisie::validate(QString& texte, int& position) const {
  QString garde;
  int avant = 0;  // kept units before the cursor
  for (qsizetype i = 0; i < texte.size();) {
    // One character: a surrogate pair stays whole.
    const qsizetype longueur =
        texte[i].isHighSurrogate() && i + 1 < texte.size() && texte[i + 1].isLowSurrogate() ? 2 : 1;
    const char32_t caractere = longueur == 2 ? QChar::surrogateToUcs4(texte[i], texte[i + 1]) : texte[i].unicode();
    if (_permis(caractere)) {
      // Stops rather than skips, so nothing shorter slips in after a character that did not fit. A
      // surrogate pair with a single unit left is dropped whole.
      if (_longueurMax > 0 && garde.size() + longueur > _longueurMax) break;
      garde += QStringView(texte).mid(i, longueur);
      // Counts only kept units that stood before the cursor: in "12 34" with the cursor at 3, the
      // dropped space brings it to 2.
      if (i < position) avant += static_cast<int>(longueur);
    }
    i += longueur;
  }
  texte = garde;
  position = avant;
  return Acceptable;
}

// A surrogate without its partner reaches this test as a lone unit and is refused. Ordinary
// spaces, hyphens and apostrophes pass.
bool caractereDeNom(char32_t caractere) {
  switch (QChar::category(caractere)) {
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Other_Surrogate:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
      return false;
    default:
      return true;
  }
}

AuthField::Options optionsNom(QString indice, QString icone, AuthField::Regle regle) {
  AuthField::Options options;
  options.indice = std::move(indice);
  options.icone = std::move(icone);
  options.regle = std::move(regle);
  options.filtre = caractereDeNom;
  options.longueurMax = kLongueurNomMax;
  return options;
}

BoutonChamp::BoutonChamp(QString icone, QWidget* parent) : QAbstractButton(parent), _icone(std::move(icone)) {
  setCursor(Qt::PointingHandCursor);
  // Requests a repaint when the pointer enters or leaves, which the hover disc in paintEvent
  // depends on.
  setAttribute(Qt::WA_Hover);
  // Keeps the cursor in the input when the button is clicked, and leaves the button out of the tab
  // order.
  setFocusPolicy(Qt::NoFocus);
  setFixedSize(sizeHint());
}

void BoutonChamp::setIcone(QString icone) {
  _icone = std::move(icone);
  update();
}

QSize BoutonChamp::sizeHint() const { return {34, 34}; }

void BoutonChamp::paintEvent(QPaintEvent*) {
  const PanelColours couleurs = PanelColours::current();
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  if (underMouse() && isEnabled()) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(withOpacity(couleurs.labelText, 0.12));
    painter.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
  }
  painter.setFont(Icones::police(20));
  painter.setPen(isEnabled() ? couleurs.labelText : withOpacity(couleurs.labelText, 0.4));
  painter.drawText(rect(), Qt::AlignCenter, Icones::texte(Icones::code(_icone)));
}

// The rounded box around the input: its border shows the focus and a failed rule.
class AuthField::Boite : public QWidget {
 public:
  // Built in the AuthField's initialiser list, before its input and message exist, so the
  // constructor may only store the reference; the fields are read when painting.
  Boite(const AuthField& champ, QWidget* parent) : QWidget(parent), _champ(champ) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    const PanelColours couleurs = PanelColours::current();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor bord = couleurs.lines;
    double epaisseur = 1;
    // An error wins over the focus, so the border stays in the error colour while the user types,
    // until valider runs again.
    if (!_champ.message().isEmpty()) {
      bord = PaletteOrvane::courante().erreur;
    } else if (_champ.saisie() != nullptr && _champ.saisie()->hasFocus()) {
      bord = couleurs.accent;
      epaisseur = 1.6;
    }
    painter.setPen(QPen(bord, epaisseur));
    painter.setBrush(couleurs.pageBackground);
    // The pen straddles its path; moving it in by half its width (0.8 for 1.6) keeps the whole
    // stroke inside the widget.
    const double d = epaisseur / 2;
    painter.drawRoundedRect(QRectF(rect()).adjusted(d, d, -d, -d), 12, 12);
    // Comes before the icon, since the method returns early when there is none.
    peindreIndice(painter);
    if (_champ._options.icone.isEmpty()) return;
    painter.setFont(Icones::police(20));
    painter.setPen(couleurs.hintText);
    painter.drawText(QRectF(4, 0, kPlaceIcone - 4, height()), Qt::AlignCenter,
                     Icones::texte(Icones::code(_champ._options.icone)));
  }

 private:
  // A centred input hides its hint while it has the focus; the code field has it from its opening,
  // so the hint is drawn here, under the clear input, until the first character.
  void peindreIndice(QPainter& painter) const {
    const QLineEdit* saisie = _champ.saisie();
    // In the other states the line edit shows text or draws its own hint, and a second one here
    // would overlap it.
    if (saisie == nullptr || !saisie->text().isEmpty() || !saisie->hasFocus() ||
        !(saisie->alignment() & Qt::AlignHCenter)) {
      return;
    }
    painter.save();
    painter.setFont(saisie->font());
    painter.setPen(saisie->palette().color(QPalette::PlaceholderText));
    // The input is a child of this box, so its geometry is already in the painter's coordinates.
    painter.drawText(QRectF(saisie->geometry()), Qt::AlignCenter | Qt::TextSingleLine, saisie->placeholderText());
    painter.restore();
  }

  const AuthField& _champ;
};

AuthField::Options AuthField::optionsEmail() {
  Options options;
  options.indice = kExempleAdresse;
  options.icone = QStringLiteral("mail");
  options.clavier = Clavier::email;
  options.regle = validateEmail;
  return options;
}

AuthField::AuthField(Options options, QWidget* parent)
    : QWidget(parent), _options(std::move(options)), _boite(new Boite(*this, this)), _saisie(new QLineEdit(_boite)) {
  auto* colonne = new QVBoxLayout(this);
  colonne->setContentsMargins(0, 0, 0, 0);
  colonne->setSpacing(4);
  colonne->addWidget(_boite);
  _boite->setFixedHeight(_options.grand ? kHauteurGrande : kHauteur);

  auto* ligne = new QHBoxLayout(_boite);
  // With an icon, the left margin reserves the 40 pixels in which Boite paints it; otherwise the
  // text starts at 14.
  ligne->setContentsMargins(_options.icone.isEmpty() ? 14 : kPlaceIcone, 0, 6, 0);
  ligne->setSpacing(2);
  ligne->addWidget(_saisie, 1);

  _saisie->setFrame(false);
  _saisie->setPlaceholderText(_options.indice);
  // Focus changes happen on the input but show on the box's border, so eventFilter passes them on
  // as repaints.
  _saisie->installEventFilter(this);
  // The box may be drawing the hint itself, which must vanish with the first character and return
  // when the text is cleared.
  connect(_saisie, &QLineEdit::textChanged, _boite, [this] { _boite->update(); });
  if (_options.grand) {
    _saisie->setFont(Polices::texte(24, QFont::Bold, 6));
    _saisie->setAlignment(Qt::AlignCenter);
  } else {
    _saisie->setFont(Polices::texte(14));
  }
  Qt::InputMethodHints indices = Qt::ImhNone;
  switch (_options.clavier) {
    case Clavier::texte:
      break;
    case Clavier::email:
      indices = Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase;
      break;
    case Clavier::nombre:
      indices = Qt::ImhDigitsOnly;
      break;
    case Clavier::telephone:
      indices = Qt::ImhDialableCharactersOnly;
      break;
  }
  _saisie->setInputMethodHints(indices);
  // permis takes precedence over filtre. With either, the limit is left to FiltreSaisie:
  // setMaxLength would cut before filtering, and "12 34 56" limited to 6 would end as "1234".
  if (_options.permis) {
    _saisie->setValidator(new FiltreSaisie(*_options.permis, _options.longueurMax, _saisie));
  } else if (_options.filtre) {
    _saisie->setValidator(new FiltreSaisie(_options.filtre, _options.longueurMax, _saisie));
  }
  else if (_options.longueurMax > 0) _saisie->setMaxLength(_options.longueurMax);
  setMasque(_options.masque);
  // The line edit emits returnPressed only for acceptable input, and FiltreSaisie accepts any
  // text, so surEntree also runs on an incomplete entry and has to check it.
  if (_options.surEntree) connect(_saisie, &QLineEdit::returnPressed, this, [this] { _options.surEntree(); });

  _message = new ThemedText(QString(), Polices::texte(11.5), [] { return PaletteOrvane::courante().erreur; }, this);
  _message->setWrapped(1.3);
  _message->setContentsMargins(12, 0, 0, 0);
  _message->hide();
  colonne->addWidget(_message);
  reconstruire();
}

QString AuthField::texte() const { return _saisie->text(); }

void AuthField::setTexte(const QString& texte) { _saisie->setText(texte); }

bool AuthField::masque() const { return _saisie->echoMode() == QLineEdit::Password; }

// The line edit's echo mode is the state itself; masque() reads it back. The icon stands for what
// a click will do, so hidden text gets "visibility".
void AuthField::setMasque(bool masque) {
  _saisie->setEchoMode(masque ? QLineEdit::Password : QLineEdit::Normal);
  if (_oeil != nullptr) _oeil->setIcone(masque ? QStringLiteral("visibility") : QStringLiteral("visibility_off"));
}

BoutonChamp* AuthField::ajouterOeil(bool infobulles, std::function<void()> apres) {
  _oeil = new BoutonChamp(QString(), _boite);
  _boite->layout()->addWidget(_oeil);
  const auto poserInfobulle = [this, infobulles] {
    if (infobulles) _oeil->setToolTip(masque() ? QStringLiteral("Afficher") : QStringLiteral("Masquer"));
  };
  // The order matters: the tooltip is chosen from the state that setMasque has just changed, and
  // apres sees the final result.
  connect(_oeil, &QAbstractButton::clicked, this, [this, poserInfobulle, apres = std::move(apres)] {
    setMasque(!masque());
    poserInfobulle();
    if (apres) apres();
  });
  // Leaves the input as it is, but gives the new button, created with an empty name, the icon for
  // the current state.
  setMasque(masque());
  poserInfobulle();
  return _oeil;
}

// A field without a rule passes. The box is repainted even though its text is unchanged, because
// its border depends on the message.
bool AuthField::valider() {
  const std::optional<QString> message = _options.regle ? _options.regle(texte()) : std::nullopt;
  _message->setText(message.value_or(QString()));
  _message->setVisible(message.has_value());
  _boite->update();
  return !message.has_value();
}

// Visibility is asked relative to the field, so the answer stays right while the form itself is
// not on screen.
QString AuthField::message() const { return _message->isVisibleTo(this) ? _message->text() : QString(); }

void AuthField::reconstruire() {
  const PanelColours couleurs = PanelColours::current();
  QPalette palette = _saisie->palette();
  for (const auto groupe : {QPalette::Active, QPalette::Inactive}) {
    palette.setColor(groupe, QPalette::Text, couleurs.mainText);
    palette.setColor(groupe, QPalette::PlaceholderText, couleurs.hintText);
    palette.setColor(groupe, QPalette::Highlight, couleurs.accent);
    palette.setColor(groupe, QPalette::HighlightedText, Qt::white);
  }
  palette.setColor(QPalette::Disabled, QPalette::Text, withOpacity(couleurs.mainText, 0.5));
  // The base is cleared in all three groups, or a disabled input would cover the painted box with
  // its own background.
  for (const auto groupe : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    palette.setColor(groupe, QPalette::Base, Qt::transparent);
  }
  // Under the window's scroll bar style sheet the field would paint an opaque white panel; its own
  // sheet keeps it clear, and is set again after the palette so that the new colours are taken.
  _saisie->setStyleSheet(QString());
  _saisie->setPalette(palette);
  _saisie->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; }"));
  _boite->update();
}

// Only watches: returning the base result lets the input still receive its focus events.
bool AuthField::eventFilter(QObject* objet, QEvent* evenement) {
  if (objet == _saisie && (evenement->type() == QEvent::FocusIn || evenement->type() == QEvent::FocusOut)) {
    _boite->update();
  }
  return QWidget::eventFilter(objet, evenement);
}
