/*
 * Draws and lays out the small widgets the account forms are assembled from. Containers such as
 * the card and empiler take rows in through Qt layouts, which also makes those rows their
 * children. The painted widgets read the current colours inside paintEvent, so a repaint is enough
 * to follow a change of theme; the error banner also keeps colours in its label's palette, which
 * reconstruire must refresh. Where a widget has both a sizeHint and a paintEvent, the two share
 * the same fixed offsets and have to be changed together.
 */
#include "auth_pieces.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QVBoxLayout>
#include <cmath>

#include <app/apparence/controles/panel_colours.h>
#include <app/apparence/controles/themed_text.h>
#include <app/apparence/icones.h>
#include <app/apparence/orvane_mark.h>
#include <app/apparence/polices.h>

namespace {

// "ORVANE" in bold with wide letter spacing, painted with a gradient from the text colour to the
// accent.
class Logotype : public QWidget {
 public:
  // The font has to be set first, because sizeHint measures with font(). The size is then frozen,
  // so a later font change would need a new setFixedSize.
  explicit Logotype(QWidget* parent) : QWidget(parent) {
    setFont(Polices::texte(24, QFont::Bold, 6));
    setFixedSize(sizeHint());
  }

  QSize sizeHint() const override {
    const QFontMetricsF mesures(font());
    // Rounded up so the last fraction of a pixel is not cut off: an advance of 101.2 gives a width
    // of 102.
    return {static_cast<int>(std::ceil(mesures.horizontalAdvance(kNom))), static_cast<int>(std::ceil(mesures.height()))};
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    const PanelColours couleurs = PanelColours::current();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient degrade(0, 0, width(), 0);
    degrade.setColorAt(0, couleurs.mainText);
    degrade.setColorAt(1, couleurs.accent);
    painter.setFont(font());
    // drawText colours glyphs with the pen, so the gradient goes in as the pen's brush. It spans
    // the widget's width, which equals the width of the word.
    painter.setPen(QPen(QBrush(degrade), 1));
    painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, kNom);
  }

 private:
  static inline const QString kNom = QStringLiteral("ORVANE");
};

}  // namespace

AuthMasthead::AuthMasthead(std::optional<QString> sousTitre, QWidget* parent) : QWidget(parent) {
  auto* colonne = new QVBoxLayout(this);
  colonne->setContentsMargins(0, 0, 0, 0);
  colonne->setSpacing(10);
  auto* ligne = new QHBoxLayout();
  ligne->setSpacing(12);
  ligne->addStretch(1);
  ligne->addWidget(new OrvaneMark(44, this), 0, Qt::AlignVCenter);
  ligne->addWidget(new Logotype(this), 0, Qt::AlignVCenter);
  ligne->addStretch(1);
  colonne->addLayout(ligne);
  // Only nullopt brings in the default subtitle; an empty string is kept and shows an empty line.
  _sousTitre = new ThemedText(sousTitre.value_or(kSousTitre), Polices::texte(13.5),
                              [] { return PanelColours::current().labelText; }, this);
  _sousTitre->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  _sousTitre->setWrapped(1.3);
  colonne->addWidget(_sousTitre);
}

QString AuthMasthead::sousTitre() const { return _sousTitre->text(); }

AuthCard::AuthCard(QList<QWidget*> rangees, QWidget* parent) : QWidget(parent), _colonne(new QVBoxLayout(this)) {
  _colonne->setContentsMargins(22, 22, 22, 22);
  _colonne->setSpacing(12);
  for (QWidget* rangee : rangees) ajouter(rangee);
}

// With no alignment flag the row fills the card's width; with one, such as Qt::AlignHCenter, it
// keeps its preferred width and is placed accordingly.
void AuthCard::ajouter(QWidget* rangee, Qt::Alignment alignement) { _colonne->addWidget(rangee, 0, alignement); }

// The returned widget has no parent yet, so the caller must put it in a layout or own it. Rows
// created with another parent are moved under it by addWidget.
QWidget* empiler(const QList<QWidget*>& rangees, int espace) {
  auto* pile = new QWidget();
  auto* colonne = new QVBoxLayout(pile);
  colonne->setContentsMargins(0, 0, 0, 0);
  colonne->setSpacing(espace);
  for (QWidget* rangee : rangees) colonne->addWidget(rangee);
  return pile;
}

void AuthCard::paintEvent(QPaintEvent*) {
  const PanelColours couleurs = PanelColours::current();
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(couleurs.lines, 1));
  painter.setBrush(couleurs.cardSurface);
  // A one-pixel pen straddles its path, so the half-pixel inset keeps the outline whole: on a card
  // 100 wide it is centred on 0.5 and 99.5 and inks the outermost pixels.
  painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 20, 20);
}

AuthFieldLabel::AuthFieldLabel(const QString& texte, QWidget* parent) : QWidget(parent) {
  auto* colonne = new QVBoxLayout(this);
  colonne->setContentsMargins(2, 0, 0, 0);
  auto* libelle = new ThemedText(texte, Polices::texte(12, QFont::DemiBold), [] { return PanelColours::current().labelText; },
                                 this);
  libelle->setElided(true);
  colonne->addWidget(libelle);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

AuthErreur::AuthErreur(std::optional<QString> message, QWidget* parent) : QWidget(parent), _texte(new QLabel(this)) {
  auto* ligne = new QHBoxLayout(this);
  // The left margin leaves room for the icon that paintEvent draws between x = 10 and x = 32, plus
  // 8 pixels before the text.
  ligne->setContentsMargins(40, 10, 12, 10);
  _texte->setWordWrap(true);
  // Any markup in a message is shown as typed instead of being interpreted.
  _texte->setTextFormat(Qt::PlainText);
  _texte->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  _texte->setFont(Polices::texte(13));
  _texte->setCursor(Qt::IBeamCursor);
  ligne->addWidget(_texte, 1);
  reconstruire();
  setMessage(message);
}

// Nullopt and an empty string are treated alike: both hide the banner. The label gets a copy with
// adjusted spaces, so message() must read _message and not the label.
void AuthErreur::setMessage(const std::optional<QString>& message) {
  const QString texte = message.value_or(QString());
  _message = texte;
  _texte->setText(frenchNoBreakSpaces(texte));
  setVisible(!texte.isEmpty());
}

QString AuthErreur::message() const { return _message; }

void AuthErreur::reconstruire() {
  QPalette palette = _texte->palette();
  const QColor erreur = PaletteOrvane::courante().erreur;
  // All three groups are set, otherwise the text would lose its red when the window is inactive or
  // the banner disabled.
  for (const auto groupe : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    palette.setColor(groupe, QPalette::WindowText, erreur);
    palette.setColor(groupe, QPalette::Text, erreur);
    palette.setColor(groupe, QPalette::Highlight, withOpacity(erreur, 0.3));
    palette.setColor(groupe, QPalette::HighlightedText, erreur);
  }
  _texte->setPalette(palette);
}

void AuthErreur::paintEvent(QPaintEvent*) {
  const QColor erreur = PaletteOrvane::courante().erreur;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(withOpacity(erreur, 0.35), 1));
  painter.setBrush(withOpacity(erreur, 0.10));
  painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
  painter.setFont(Icones::police(20));
  painter.setPen(erreur);
  // Level with the first line of the message.
  const double milieu = 10 + QFontMetricsF(_texte->font()).height() / 2;
  // The square is 22 high and centred on `milieu`, whose 10 is the layout's top margin. With a
  // font height of 16, `milieu` is 18 and the square runs from 7 to 29, however many lines the
  // message wraps to.
  painter.drawText(QRectF(10, milieu - 11, 22, 22), Qt::AlignCenter, Icones::texte(Icones::code(u"error_outline")));
}

AuthSeparator::AuthSeparator(QString mot, QWidget* parent) : QWidget(parent), _mot(std::move(mot)) {
  setFont(Polices::texte(11.5, QFont::DemiBold, 1));
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// The vertical policy is Fixed, so this height is the one used: a font height of 14.2 is rounded
// to 15 and becomes 19.
QSize AuthSeparator::sizeHint() const {
  return {120, static_cast<int>(std::ceil(QFontMetricsF(font()).height())) + 4};
}

void AuthSeparator::paintEvent(QPaintEvent*) {
  const PanelColours couleurs = PanelColours::current();
  QPainter painter(this);
  const QFontMetricsF mesures(font());
  // The 24 leaves 12 pixels of air on each side of the word. In a widget 300 wide, a word of 20
  // gives a gap of 44 starting at 128, so the lines run from 0 to 128 and from 172 to 300.
  const double largeurMot = mesures.horizontalAdvance(_mot) + 24;
  const double milieu = height() / 2.0;
  const double gauche = (width() - largeurMot) / 2.0;
  painter.setPen(QPen(couleurs.lines, 1));
  painter.drawLine(QPointF(0, milieu), QPointF(gauche, milieu));
  painter.drawLine(QPointF(gauche + largeurMot, milieu), QPointF(width(), milieu));
  painter.setFont(font());
  painter.setPen(couleurs.hintText);
  painter.drawText(QRectF(gauche, 0, largeurMot, height()), Qt::AlignCenter, _mot);
}

AuthLien::AuthLien(const QString& texte, std::function<void()> action, QWidget* parent)
    : QAbstractButton(parent), _couleur([] { return PanelColours::current().accent; }) {
  setText(texte);
  setFont(Polices::texte(12.5, QFont::DemiBold));
  setCursor(Qt::PointingHandCursor);
  setAttribute(Qt::WA_Hover);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  // An empty action is left unconnected, since calling an empty std::function would throw.
  if (action) connect(this, &QAbstractButton::clicked, this, [action = std::move(action)] { action(); });
}

void AuthLien::setIcone(QString icone) {
  _icone = std::move(icone);
  // An icon changes sizeHint by 22 pixels, so the layout has to be told; a repaint alone would
  // squeeze the text.
  updateGeometry();
  update();
}

// The function is called at every paint, so it must not be empty. The size does not depend on it,
// and update() is enough.
void AuthLien::setCouleur(std::function<QColor()> couleur) {
  _couleur = std::move(couleur);
  update();
}

QSize AuthLien::sizeHint() const {
  const QFontMetricsF mesures(font());
  double largeur = mesures.horizontalAdvance(text()) + 12;
  if (!_icone.isEmpty()) largeur += 22;
  return {static_cast<int>(std::ceil(largeur)), std::max(28, static_cast<int>(std::ceil(mesures.height())) + 8)};
}

void AuthLien::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QColor couleur = _couleur();
  if (!isEnabled()) couleur = withOpacity(couleur, 0.4);
  // Hover gives the tint alone, while keyboard focus adds an outline. A disabled link shows
  // neither, only its faded text.
  if ((underMouse() || hasFocus()) && isEnabled()) {
    painter.setPen(hasFocus() ? QPen(withOpacity(couleur, 0.6), 1) : QPen(Qt::NoPen));
    painter.setBrush(withOpacity(couleur, 0.08));
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
  }
  double x = 6;
  if (!_icone.isEmpty()) {
    painter.setFont(Icones::police(17));
    painter.setPen(couleur);
    painter.drawText(QRectF(x, 0, 18, height()), Qt::AlignCenter, Icones::texte(Icones::code(_icone)));
    x += 22;
  }
  painter.setFont(font());
  painter.setPen(couleur);
  painter.drawText(QRectF(x, 0, width() - x - 6, height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                   text());
}

AuthRegle::AuthRegle(QWidget* parent) : QWidget(parent) {
  setFixedHeight(1);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void AuthRegle::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // A filled rectangle covers the single row of pixels exactly, with no pen to centre on a pixel
  // edge.
  painter.fillRect(rect(), PanelColours::current().lines);
}
