/*
 * Supplies the parts the account pages are built from: colours, a titled page, selectable text, a
 * card, a labelled field and a dialog that can be awaited. Pages and cards read their colours
 * while painting, so a repaint follows the theme; the text and the field write theirs into a
 * palette or a style sheet and need reconstruire after a change. In the dialog, buttons, Esc and
 * destruction meet in _repondre, which lets the first answer through. attendre opens the dialog,
 * waits for that answer through a relay and then disposes of the dialog.
 */
#include "compte_pieces.h"

#include <QCoro/QCoroSignal>
#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include "auth_button.h"
#include "auth_pieces.h"
#include <app/apparence/controles/clear_scroll_area.h>
#include <app/apparence/controles/panel_colours.h>
#include <app/apparence/controles/round_icon_button.h>
#include <app/apparence/controles/themed_text.h>
#include <app/apparence/icones.h>
#include <app/navigation/navigateur.h>
#include <app/apparence/polices.h>

// Each call asks for the colour in effect. Hand a widget the function rather than its result if it
// is to follow the theme: a stored QColor keeps the old one.
QColor CouleursCompte::accent() { return PanelColours::current().accent; }
QColor CouleursCompte::texte() { return PanelColours::current().mainText; }
QColor CouleursCompte::discret() { return PanelColours::current().labelText; }
QColor CouleursCompte::erreur() { return PaletteOrvane::courante().erreur; }
// Green and orange are fixed pairs, the first of each for the light theme, and do not come from
// the palette. The leading FF is the alpha: 0xFF1E9E3A is opaque with red 30, green 158 and blue
// 58.
QColor CouleursCompte::succes() { return QColor::fromRgba(themeClair() ? 0xFF1E9E3A : 0xFF32D74B); }
QColor CouleursCompte::attention() { return QColor::fromRgba(themeClair() ? 0xFFD97800 : 0xFFFF9F0A); }
QColor CouleursCompte::bordure() { return PanelColours::current().lines; }
QColor CouleursCompte::surface() { return PanelColours::current().cardSurface; }
QColor CouleursCompte::page() { return PanelColours::current().pageBackground; }

namespace {

// The round back arrow of a title bar.
class BoutonRetour : public QAbstractButton {
 public:
  explicit BoutonRetour(QWidget* parent) : QAbstractButton(parent) {
    setObjectName(QStringLiteral("retour"));
    setToolTip(QStringLiteral("Retour"));
    setAccessibleName(QStringLiteral("Retour"));
    setCursor(Qt::PointingHandCursor);
    // With WA_Hover, Qt repaints the button when the pointer enters or leaves.
    setAttribute(Qt::WA_Hover);
    setFixedSize(38, 38);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    paintRoundIconButton(*this, hasFocus(), CouleursCompte::texte(), Icones::code(u"arrow_back"));
  }
};

// Escaping comes first, or the inserted breaks would be escaped too: "a<b", a line feed and "c"
// become "a&lt;b<br>c".
QString echapper(const QString& texte) { return texte.toHtmlEscaped().replace(u'\n', QStringLiteral("<br>")); }

}  // namespace

PageTitree::PageTitree(const QString& titre, int largeurMax, QWidget* parent) : QWidget(parent) {
  auto* page = new QVBoxLayout(this);
  page->setContentsMargins(0, 0, 0, 0);
  page->setSpacing(0);

  auto* barre = new QWidget(this);
  auto* ligne = new QHBoxLayout(barre);
  ligne->setContentsMargins(10, 8, 16, 8);
  ligne->setSpacing(8);
  _retour = new BoutonRetour(barre);
  // The navigator is looked up at the press because a page can be built before it is pushed. Off a
  // navigator, the press does nothing.
  connect(_retour, &QAbstractButton::clicked, this, [this] {
    if (Navigateur* navigateur = Navigateur::de(this)) navigateur->pop();
  });
  auto* nom = new ThemedText(titre, Polices::texte(16, QFont::DemiBold), &CouleursCompte::texte, barre);
  nom->setObjectName(QStringLiteral("titre"));
  ligne->addWidget(_retour);
  ligne->addWidget(nom, 1);
  page->addWidget(barre);

  QScrollArea* defilement = makeClearScrollArea(this);
  auto* contenu = new QWidget(defilement);
  auto* centre = new QHBoxLayout(contenu);
  centre->setContentsMargins(20, 12, 20, 24);
  auto* colonne = new QWidget(contenu);
  colonne->setMaximumWidth(largeurMax);
  _colonne = new QVBoxLayout(colonne);
  _colonne->setContentsMargins(0, 0, 0, 0);
  _colonne->setSpacing(14);
  // AlignTop keeps the column at its own height in a tall window. With no horizontal alignment it
  // fills the width up to its maximum and is centred beyond that: in a content 900 wide with
  // largeurMax 600, the margins leave 860 and 130 stay free on either side.
  centre->addWidget(colonne, 1, Qt::AlignTop);
  setClearContent(defilement, contenu);
  page->addWidget(defilement, 1);
}

// A child widget has no background of its own by default, so without this fill whatever lies
// behind the page would show through.
void PageTitree::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), CouleursCompte::page());
}

// The colour function is called at once by reconstruire and must not be empty: calling an empty
// std::function throws.
TexteSelectionnable::TexteSelectionnable(QFont police, Couleur couleur, QWidget* parent)
    : QLabel(parent), _couleur(std::move(couleur)) {
  setFont(police);
  setWordWrap(true);
  setTextFormat(Qt::RichText);
  setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  setCursor(Qt::IBeamCursor);
  reconstruire();
}

// The text is kept as given and converted anew at each rebuild, so nothing gets escaped twice.
// texte() returns this original, whereas QLabel's text() returns the HTML.
void TexteSelectionnable::setTexte(const QString& texte) {
  _texte = texte;
  reconstruire();
}

void TexteSelectionnable::setCouleur(Couleur couleur) {
  _couleur = std::move(couleur);
  reconstruire();
}

// The height is a factor of the normal line: 1.4 is written as 140%. Zero, the initial value,
// leaves the paragraph style out.
void TexteSelectionnable::setHauteurLigne(double hauteur) {
  _hauteurLigne = hauteur;
  reconstruire();
}

void TexteSelectionnable::reconstruire() {
  QPalette palette = this->palette();
  palette.setColor(QPalette::WindowText, _couleur());
  palette.setColor(QPalette::Text, _couleur());
  setPalette(palette);
  // The spaces are handled on the raw text, before escaping adds entities and tags to it.
  const QString corps = echapper(frenchNoBreakSpaces(_texte));
  if (_hauteurLigne > 0) {
    // The text is inserted last, so a "%1" typed in it is not taken for a placeholder.
    setText(QStringLiteral("<p style=\"line-height:%1%\">%2</p>").arg(qRound(_hauteurLigne * 100)).arg(corps));
  } else {
    setText(corps);
  }
}

Carte::Carte(const QString& titre, QWidget* parent) : QWidget(parent) {
  auto* colonne = new QVBoxLayout(this);
  colonne->setContentsMargins(18, 16, 18, 18);
  colonne->setSpacing(12);
  auto* legende = new ThemedText(titre.toUpper(), Polices::texte(11, QFont::Bold, 1.2), &CouleursCompte::discret, this);
  legende->setObjectName(QStringLiteral("titreCarte"));
  colonne->addWidget(legende);
  // Rows get a layout of their own below the caption, so clearing or filling lignes() leaves the
  // title alone. addLayout makes the card its owner.
  _lignes = new QVBoxLayout();
  _lignes->setSpacing(12);
  colonne->addLayout(_lignes);
}

void Carte::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(CouleursCompte::bordure(), 1));
  painter.setBrush(CouleursCompte::surface());
  // The border is centred on its path, so half a pixel of inset keeps it whole: on a card 200 wide
  // the path runs from 0.5 to 199.5 and the line covers 0 to 200.
  painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
}

Champ::Champ(const QString& libelle, QWidget* parent) : QWidget(parent) {
  auto* colonne = new QVBoxLayout(this);
  colonne->setContentsMargins(0, 0, 0, 0);
  colonne->setSpacing(5);
  _libelle = new ThemedText(libelle, Polices::texte(12), &CouleursCompte::discret, this);
  _libelle->setElided(true);
  _saisie = new QLineEdit(this);
  _saisie->setFont(Polices::texte(13.5));
  // The label is a separate widget with no link to the input, so a screen reader needs the name on
  // the input itself.
  _saisie->setAccessibleName(libelle);
  colonne->addWidget(_libelle);
  colonne->addWidget(_saisie);
  reconstruire();
}

QString Champ::libelle() const { return _libelle->text(); }

// The style sheet holds the colours as text, so it has to be written again when the palette
// changes. The background is the text colour at an alpha of 0.05, which needs HexArgb to be kept.
void Champ::reconstruire() {
  const PaletteOrvane& roles = PaletteOrvane::courante();
  _saisie->setStyleSheet(QStringLiteral("QLineEdit { background: %1; color: %2; border: 1px solid %3; "
                                        "border-radius: 8px; padding: 6px 10px; }"
                                        "QLineEdit:focus { border: 1.5px solid %4; }"
                                        "QLineEdit:disabled { color: %5; }")
                             .arg(withOpacity(CouleursCompte::texte(), 0.05).name(QColor::HexArgb),
                                  roles.texte.name(), CouleursCompte::bordure().name(), roles.accent.name(),
                                  CouleursCompte::discret().name()));
}

DialogueOrvane::DialogueOrvane(QWidget* contexte, const QString& titre, const QString& icone)
    : QDialog(contexte != nullptr ? contexte->window() : nullptr) {
  setObjectName(QStringLiteral("dialogueOrvane"));
  setWindowTitle(titre);
  setWindowModality(Qt::WindowModal);
  const PaletteOrvane& roles = PaletteOrvane::courante();
  QPalette palette = orvaneTheme();
  // Active and Inactive get the same colours, so the dialog looks alike when its window loses
  // focus. They are set once, for the palette in effect at construction.
  for (const auto groupe : {QPalette::Active, QPalette::Inactive}) {
    palette.setColor(groupe, QPalette::Window, roles.dialogue);
    palette.setColor(groupe, QPalette::WindowText, roles.texte);
  }
  setPalette(palette);
  setAutoFillBackground(true);

  auto* colonne = new QVBoxLayout(this);
  colonne->setContentsMargins(24, 22, 24, 16);
  colonne->setSpacing(14);
  if (!icone.isEmpty()) {
    auto* glyphe = new ThemedText(Icones::texte(Icones::code(icone)), Icones::police(28), &CouleursCompte::accent, this);
    glyphe->setAlignment(Qt::AlignCenter);
    colonne->addWidget(glyphe, 0, Qt::AlignHCenter);
  }
  auto* entete = new ThemedText(titre, Polices::texte(18, QFont::DemiBold), &CouleursCompte::texte, this);
  entete->setObjectName(QStringLiteral("titreDialogue"));
  entete->setWrapped(1.3);
  if (!icone.isEmpty()) entete->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  colonne->addWidget(entete);
  _contenu = new QVBoxLayout();
  _contenu->setSpacing(10);
  colonne->addLayout(_contenu);
  _boutons = new QWidget(this);
  auto* rangee = new QHBoxLayout(_boutons);
  rangee->setContentsMargins(0, 6, 0, 0);
  rangee->setSpacing(8);
  // The stretch comes before the buttons and pushes them to the right, in the order they are
  // added.
  rangee->addStretch(1);
  colonne->addWidget(_boutons);
}

// The flag falls first: _repondre then leaves out hide on a dialog being destroyed, and attendre
// knows not to touch the pointer. A waiter still without an answer gets an empty one; after an
// earlier answer the call does nothing.
DialogueOrvane::~DialogueOrvane() {
  *_vivant = false;
  _repondre(std::nullopt);
}

QAbstractButton* DialogueOrvane::ajouterBouton(const QString& libelle, std::optional<bool> resultat, bool plein,
                                               const QString& icone) {
  QAbstractButton* bouton = ajouterAction(libelle, [this, resultat] { _repondre(resultat); }, plein);
  // The icon applies to a filled button and is ignored for a text link. The width was fixed for
  // the label alone, so it grows by 24: a label 80 wide gives 120, then 144 with the icon.
  if (auto* fort = qobject_cast<AuthButton*>(bouton); fort != nullptr && !icone.isEmpty()) {
    fort->setIcone(icone);
    fort->setFixedWidth(fort->width() + 24);
  }
  return bouton;
}

QAbstractButton* DialogueOrvane::ajouterAction(const QString& libelle, std::function<void()> action, bool plein) {
  QAbstractButton* bouton = nullptr;
  if (plein) {
    auto* fort = new AuthButton(libelle, std::move(action), AuthButton::Style::plein, _boutons);
    fort->setFont(Polices::texte(13, QFont::DemiBold));
    fort->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // The label is measured with the font set just above, so the font has to be set first.
    fort->setFixedSize(QFontMetrics(fort->font()).horizontalAdvance(libelle) + 40, 38);
    bouton = fort;
  } else {
    bouton = new AuthLien(libelle, std::move(action), _boutons);
    bouton->setFont(Polices::texte(13, QFont::DemiBold));
  }
  _boutons->layout()->addWidget(bouton);
  return bouton;
}

// Call it after the content has changed. Equal minimum and maximum widths mean a fixed width;
// otherwise adjustSize is enough.
void DialogueOrvane::ajuster() {
  // A nested layout keeps the heights it counted before a line showed or a text changed, and the
  // dialog would then be too short for them: its lines would overlap.
  for (QLayout* imbrique : layout()->findChildren<QLayout*>()) imbrique->invalidate();
  if (minimumWidth() != maximumWidth()) {
    adjustSize();
    return;
  }
  // At the fixed width, where adjustSize would count the wrapped lines at the size hint's width.
  const int largeur = minimumWidth();
  // heightForWidth gives a negative number when nothing in the layout depends on the width; the
  // size hint's height then serves.
  const int hauteur = heightForWidth(largeur);
  resize(largeur, hauteur >= 0 ? hauteur : sizeHint().height());
}

// QDialog sends Esc and the window's close button here. The base method is not called, so code
// that waits for an answer must listen to reponse and not to rejected or finished.
void DialogueOrvane::reject() { _repondre(std::nullopt); }

// The first answer wins: after a button's true, the empty value from the destructor is dropped.
// The mark is set before hide and the signal, so a call made in response to either returns at
// once. Hiding comes before the signal, so listeners find the dialog closed.
void DialogueOrvane::_repondre(std::optional<bool> valeur) {
  if (_repondu) return;
  _repondu = true;
  if (*_vivant) hide();
  emit reponse(valeur);
}

QCoro::Task<std::optional<bool>> DialogueOrvane::attendre(DialogueOrvane* dialogue) {
  // This copy of the flag outlives the dialog and is the one thing that tells, after the wait,
  // whether the pointer is still valid.
  const std::shared_ptr<bool> vivant = dialogue->_vivant;
  // Waiting on the dialog itself would wait forever once it is destroyed unanswered: the wait's
  // resumption is queued to the dialog and goes with it.
  RelaisReponse relais;
  // Connected before open, so no answer can be missed. A dialog answers once: waiting on one that
  // has already answered would not end.
  QObject::connect(dialogue, &DialogueOrvane::reponse, &relais, &RelaisReponse::reponse);
  dialogue->open();
  const std::optional<bool> valeur = co_await qCoro(&relais, &RelaisReponse::reponse);
  // The dialog must be on the heap, as this function disposes of it. deleteLater is used because
  // the wait can resume while one of the dialog's own handlers is still running.
  if (*vivant) dialogue->deleteLater();
  co_return valeur;
}

// An empty icon or an empty colour function leaves the link as AuthLien makes it. Without a
// parent, the caller owns the button.
QAbstractButton* boutonTexte(const QString& libelle, const QString& icone, std::function<QColor()> couleur,
                             std::function<void()> action, QWidget* parent) {
  auto* lien = new AuthLien(libelle, std::move(action), parent);
  lien->setFont(Polices::texte(13, QFont::DemiBold));
  if (!icone.isEmpty()) lien->setIcone(icone);
  if (couleur) lien->setCouleur(std::move(couleur));
  return lien;
}
