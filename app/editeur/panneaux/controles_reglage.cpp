/*
 * Provides the small controls from which settings panels are built, from labelled sliders and
 * colour swatches to buttons and a progress bar. What the user does goes out through callbacks
 * given at construction, which may be empty; the owner sends values back in through setters.
 * Painted controls read the palette each time they paint, so a repaint is enough to pick up new
 * colours. Two controls also keep state over time: the slider holds back new bounds during a drag,
 * and the progress bar runs its animation only while visible.
 */
#include "controles_reglage.h"

#include <QAbstractItemView>
#include <QComboBox>

#include <app/apparence/controles/flow_layout.h>
#include <app/apparence/icones.h>
#include <app/apparence/controles/panel_colours.h>
#include <app/apparence/polices.h>
#include <app/apparence/controles/snapped_slider.h>
#include <app/apparence/controles/themed_text.h>
#include <app/apparence/controles/toggle_switch.h>

#include <QEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// Handed to ThemedText as a function and not as a fixed colour, so the tone can be looked up again
// when the palette changes.
QColor muet() { return PanelColours::current().hintText; }


// One swatch of the palette: a 20-pixel disc, ringed when it is the colour shown.
class Pastille : public QAbstractButton {
 public:
  Pastille(QColor couleur, QWidget* parent) : QAbstractButton(parent), _couleur(couleur) {
    setFixedSize(24, 24);
    setCursor(Qt::PointingHandCursor);
  }
  void fixerEntouree(bool entouree) {
    if (entouree == _entouree) return;
    _entouree = entouree;
    update();
  }
  bool entouree() const { return _entouree; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Leaves 2 pixels on each side of the 24-pixel button for the ring.
    const QRectF disque(2, 2, 20, 20);
    p.setBrush(_couleur);
    if (_entouree) {
      p.setPen(QPen(PanelColours::current().accent, 2.5));
    } else {
      p.setPen(QPen(PanelColours::current().lines, 1));
    }
    // A pen is centred on the outline. With the half-pixel inset, the 1-pixel line stays inside
    // the disc, while the 2.5-pixel ring reaches out to 1.25 pixels from the button's edge and is
    // not cut off.
    p.drawEllipse(disque.adjusted(0.5, 0.5, -0.5, -0.5));
  }

 private:
  QColor _couleur;
  bool _entouree = false;
};

}  // namespace

// QString::number writes a dot whatever the locale, hence the replacement: 0.125 gives "12,5 %".
QString textePourcent(double fraction) {
  return QString::number(100 * fraction, 'f', 1).replace(QLatin1Char('.'), QLatin1Char(',')) + QStringLiteral(" %");
}

// Fixes the height so that accented capitals are not clipped. Their top is measured against the
// font's ascent, and any excess is added twice, above and below, to keep centred text in place.
// With an ascent of 11, a height of 14 and accents reaching 13, the excess is 2 and the label is
// 18 high.
ThemedText* texteSurUneLigne(const QString& texte, const QFont& police, ThemedText::Colour couleur, QWidget* parent) {
  auto* t = new ThemedText(texte, police, std::move(couleur), parent);
  const QFontMetricsF mesures(police);
  const double depassement =
      std::max(0.0, -mesures.tightBoundingRect(QStringLiteral("ÉÀÊÎ")).top() - mesures.ascent());
  t->setFixedHeight(int(std::ceil(mesures.height() + 2 * depassement)));
  return t;
}

// Halves round away from zero: 0.125 gives "13 %".
QString pourcentEntier(double fraction) { return QString::number(std::lround(100 * fraction)) + QStringLiteral(" %"); }

Curseur::Curseur(const QString& intitule, double min, double max, int divisions, std::function<void(double)> surChange,
                 std::function<void()> surFin, QWidget* parent)
    : QWidget(parent), _min(min), _max(max), _surChange(std::move(surChange)), _surFin(std::move(surFin)) {
  auto* rangee = new QHBoxLayout(this);
  rangee->setContentsMargins(0, 0, 0, 0);
  rangee->setSpacing(6);
  auto* etiquette = texteSurUneLigne(intitule, Polices::texte(12), muet, this);
  etiquette->setFixedWidth(78);
  _glissiere = new SnappedSlider(min, min, max, divisions, this);
  _valeur = texteSurUneLigne(QString(), Polices::texte(12), [] { return PanelColours::current().mainText; }, this);
  _valeur->setFixedWidth(50);
  _valeur->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  rangee->addWidget(etiquette);
  rangee->addWidget(_glissiere, 1);
  rangee->addWidget(_valeur);
  connect(_glissiere, &SnappedSlider::moved, this, [this](double v) {
    if (_surChange) _surChange(v);
  });
  // The moved signal does not tell when a gesture ends, so the slider's mouse and key events are
  // watched in eventFilter.
  _glissiere->installEventFilter(this);
}

// Only the handle is clamped to the range. The text is shown as given, so it can still state a
// value beyond the bounds.
void Curseur::afficher(double valeur, const QString& texteValeur) {
  _glissiere->setValue(std::clamp(valeur, _min, _max));
  _valeur->setText(texteValeur);
}

QString Curseur::texteValeur() const { return _valeur->text(); }

// Changes the range and keeps the value where it can: 8 becomes 5 when the range shrinks from 0–10
// to 0–5. During a drag the bounds are set aside, so the scale does not shift under the pointer; a
// later call replaces those waiting, and eventFilter applies them on release.
void Curseur::borner(double min, double max) {
  if (_enCours) {
    _bornesEnAttente = std::pair{min, max};
    return;
  }
  if (min == _min && max == _max) return;
  // Read before the range changes, so that the clamp below starts from the value the user last
  // saw.
  const double valeur = _glissiere->value();
  _min = min;
  _max = max;
  _glissiere->setRange(min, max, 0);
  _glissiere->setValue(std::clamp(valeur, min, max));
}

bool Curseur::eventFilter(QObject* objet, QEvent* evenement) {
  // A held key sends a release with each repeat; skipping those makes the gesture end once, when
  // the key is really let go.
  const bool relache = evenement->type() == QEvent::MouseButtonRelease ||
                       (evenement->type() == QEvent::KeyRelease && !static_cast<QKeyEvent*>(evenement)->isAutoRepeat());
  if (objet == _glissiere && evenement->type() == QEvent::MouseButtonPress) _enCours = true;
  if (objet == _glissiere && relache) {
    // Must be cleared before borner is called below, which would otherwise put the bounds back on
    // hold.
    _enCours = false;
    if (_surFin) _surFin();
    if (_bornesEnAttente) {
      // Copied out before the reset, which destroys the stored pair.
      const auto [min, max] = *_bornesEnAttente;
      _bornesEnAttente.reset();
      borner(min, max);
    }
  }
  // The events are only observed: the base class lets them through, so the slider still handles
  // them.
  return QWidget::eventFilter(objet, evenement);
}

Groupe::Groupe(const QString& titre, QWidget* parent) : QWidget(parent), _titre(titre) {
  _pile = new QVBoxLayout(this);
  _pile->setContentsMargins(0, 0, 0, 14);
  _pile->setSpacing(0);
  // Only the heading is put in capitals; _titre keeps the text as given.
  auto* entete = texteSurUneLigne(titre.toUpper(), Polices::texte(10, QFont::Bold, 0.9), muet, this);
  entete->setObjectName(QStringLiteral("titreGroupe"));
  _pile->addWidget(entete);
  _pile->addSpacing(6);
}

void Groupe::ajouter(QWidget* enfant) { _pile->addWidget(enfant); }
void Groupe::ajouterEspace(int pixels) { _pile->addSpacing(pixels); }

Ligne::Ligne(const QString& intitule, QWidget* controle, QWidget* parent)
    : QWidget(parent), _intitule(intitule), _controle(controle) {
  auto* rangee = new QHBoxLayout(this);
  rangee->setContentsMargins(0, 3, 0, 3);
  auto* etiquette = texteSurUneLigne(intitule, Polices::texte(12), muet, this);
  etiquette->setElided(true);
  // The label takes all the spare width and is elided when short of room, so the control keeps its
  // own size.
  rangee->addWidget(etiquette, 1);
  // From here on the row owns the control and deletes it with itself.
  controle->setParent(this);
  rangee->addWidget(controle);
}

// Null when the row was built around something other than a label.
QLabel* Ligne::valeur() const { return qobject_cast<QLabel*>(_controle); }

// Compares red, green and blue only, so a translucent colour still finds its swatch. Gives -1 for
// a colour outside the palette.
int Nuancier::indiceDe(std::int64_t couleur) {
  const auto rvb = std::uint32_t(couleur) & 0xFFFFFFu;
  for (std::size_t i = 0; i < kCouleurs.size(); ++i) {
    if ((kCouleurs[i] & 0xFFFFFFu) == rvb) return int(i);
  }
  return -1;
}

// Joins the swatch's colour to an alpha: that of the current colour when garderAlpha is set,
// otherwise fully opaque. A current 0x80112233 thus keeps 0x80 in the top byte. The product is
// computed in 64 bits, so an alpha of 0xFF does not turn the result negative. indice must be a
// real position, not the -1 of indiceDe.
std::int64_t Nuancier::choix(std::int64_t couleur, int indice, bool garderAlpha) {
  const std::int64_t alpha = garderAlpha ? ((std::uint32_t(couleur) >> 24) & 0xFFu) : 0xFF;
  return alpha * 0x1000000LL + (kCouleurs[std::size_t(indice)] & 0xFFFFFFu);
}

Nuancier::Nuancier(std::int64_t couleur, bool garderAlpha, std::function<void(std::int64_t)> surChoix, QWidget* parent)
    : QWidget(parent), _couleur(couleur), _garderAlpha(garderAlpha), _surChoix(std::move(surChoix)) {
  // 24-pixel buttons hold the 20-pixel discs with their rings: 2 pixels of gap are in the buttons.
  auto* flux = new FlowLayout(2, 2, this);
  flux->setContentsMargins(0, 0, 0, 0);
  for (std::size_t i = 0; i < kCouleurs.size(); ++i) {
    auto* pastille = new Pastille(QColor::fromRgba(kCouleurs[i]), this);
    // Reads _couleur at the moment of the click, so the alpha kept is that of the latest colour.
    // The click does not move the ring; that waits for the owner to call fixerCouleur.
    connect(pastille, &QAbstractButton::clicked, this, [this, i] {
      if (_surChoix) _surChoix(choix(_couleur, int(i), _garderAlpha));
    });
    flux->addWidget(pastille);
    _pastilles[i] = pastille;
  }
  fixerCouleur(couleur);
}

void Nuancier::fixerCouleur(std::int64_t couleur) {
  _couleur = couleur;
  // When the colour is not in the palette this is -1, which matches no index, and every ring is
  // removed.
  const int entouree = indiceDe(couleur);
  for (std::size_t i = 0; i < _pastilles.size(); ++i) {
    static_cast<Pastille*>(_pastilles[i])->fixerEntouree(int(i) == entouree);
  }
}

Interrupteur::Interrupteur(bool valeur, std::function<void(bool)> surChange, QWidget* parent) : QWidget(parent) {
  auto* rangee = new QHBoxLayout(this);
  rangee->setContentsMargins(0, 0, 0, 0);
  _bouton = new ToggleSwitch(valeur, this);
  rangee->addWidget(_bouton);
  connect(_bouton, &ToggleSwitch::toggledTo, this, [surChange = std::move(surChange)](bool v) {
    if (surChange) surChange(v);
  });
}

void Interrupteur::fixer(bool valeur) { _bouton->setValue(valeur); }
bool Interrupteur::valeur() const { return _bouton->value(); }
void Interrupteur::fixerEnAttente(bool enAttente) { _bouton->setPending(enAttente); }

Petit::Petit(char32_t icone, const QString& infobulle, std::function<void()> surClic, bool pivote, QWidget* parent)
    : QAbstractButton(parent), _icone(icone), _pivote(pivote) {
  setToolTip(infobulle);
  setFixedSize(34, 30);
  setCursor(Qt::PointingHandCursor);
  connect(this, &QAbstractButton::clicked, this, [surClic = std::move(surClic)] {
    if (surClic) surClic();
  });
}

void Petit::fixerActif(bool actif) {
  if (actif == _actif) return;
  _actif = actif;
  update();
}

void Petit::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const PanelColours c = PanelColours::current();
  QPainterPath forme;
  forme.addRoundedRect(QRectF(rect()), 6, 6);
  p.fillPath(forme, _actif ? withOpacity(c.accent, 0.18) : c.cardSurface);
  const QPixmap glyphe = Icones::pixmap(_icone, 17, _actif ? c.accent : c.mainText, devicePixelRatioF());
  // The origin moves to the centre first, so that the quarter turn spins the glyph in place.
  p.translate(width() / 2.0, height() / 2.0);
  if (_pivote) p.rotate(90);
  // The source rectangle is in the pixmap's own pixels, which outnumber the 17 drawn units on a
  // high-density screen.
  p.drawPixmap(QRectF(-8.5, -8.5, 17, 17), glyphe, QRectF(glyphe.rect()));
}

BoutonAction::BoutonAction(char32_t icone, const QString& libelle, std::function<void()> action, bool accent,
                           QWidget* parent)
    : QAbstractButton(parent), _icone(icone), _accent(accent) {
  setText(libelle);
  setFont(Polices::texte(12.5, QFont::DemiBold));
  setCursor(Qt::PointingHandCursor);
  connect(this, &QAbstractButton::clicked, this, [action = std::move(action)] {
    if (action) action();
  });
}

QSize BoutonAction::sizeHint() const {
  // Icon 16, gap 6 and 14 of padding on each side: a text 60 wide asks for 110 by 34. paintEvent
  // uses the same 16 and 6, so the two must change together.
  return {QFontMetrics(font()).horizontalAdvance(text()) + 16 + 6 + 28, 34};
}

void BoutonAction::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const PanelColours c = PanelColours::current();
  QPainterPath forme;
  forme.addRoundedRect(QRectF(rect()), 8, 8);
  p.fillPath(forme, _accent ? c.accent : c.cardSurface);
  const QColor contenu = _accent ? QColor(Qt::white) : c.mainText;
  const int largeur = QFontMetrics(font()).horizontalAdvance(text()) + 16 + 6;
  // Centres icon and text as one block. At the suggested width this leaves the 14 pixels of
  // padding on the left.
  const int x = (width() - largeur) / 2;
  p.drawPixmap(QRect(x, (height() - 16) / 2, 16, 16), Icones::pixmap(_icone, 16, contenu, devicePixelRatioF()));
  p.setPen(contenu);
  p.setFont(font());
  p.drawText(QRect(x + 22, 0, width() - x - 22, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
}

BarreProgression::BarreProgression(QWidget* parent) : QWidget(parent) {
  setFixedHeight(5);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  _course.setStartValue(0.0);
  _course.setEndValue(1.0);
  _course.setDuration(1400);
  // Repeats until stopped, so every way of hiding or finishing has to go through a stop.
  _course.setLoopCount(-1);
  connect(&_course, &QVariantAnimation::valueChanged, this, [this] { update(); });
}

// Values outside 0 to 1 are clamped, and an unchanged fraction costs no repaint. The animation is
// reconsidered only after the new fraction is stored.
void BarreProgression::fixer(double fraction) {
  const double f = std::clamp(fraction, 0.0, 1.0);
  if (f == _fraction) return;
  _fraction = f;
  _suivreCourse();
  update();
}

// The stretch runs only while it is seen.
void BarreProgression::_suivreCourse() {
  if (indeterminee() && isVisible()) {
    if (_course.state() != QAbstractAnimation::Running) _course.start();
  } else {
    _course.stop();
  }
}

void BarreProgression::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // A bar put in its indeterminate state while hidden did not start moving, so this is decided
  // again on showing.
  _suivreCourse();
}

void BarreProgression::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  _course.stop();
}

void BarreProgression::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  const PanelColours c = PanelColours::current();
  const QRectF piste = rect();
  p.setBrush(withOpacity(c.lines, 0.9));
  p.drawRoundedRect(piste, 3, 3);
  QRectF plein = piste;
  if (indeterminee()) {
    // A third of the bar, entering at the left and leaving at the right.
    const double largeur = piste.width() / 3;
    // For a bar 300 wide the moving part is 100 wide and its left edge goes from -100 to 300,
    // passing 100 half-way. The intersection cuts off what lies outside the track.
    const double x = -largeur + _course.currentValue().toDouble() * (piste.width() + largeur);
    plein = QRectF(x, 0, largeur, piste.height()).intersected(piste);
  } else {
    plein.setWidth(piste.width() * _fraction);
  }
  // Nothing to fill at a fraction of 0, or at the ends of the run when the moving part is wholly
  // outside.
  if (plein.width() <= 0) return;
  p.setBrush(c.accent);
  p.drawRoundedRect(plein, 3, 3);
}

QComboBox* listeDeroulante(QWidget* parent) {
  auto* liste = new QComboBox(parent);
  const QFont police = Polices::texte(12);
  liste->setFont(police);
  // The drop-down list is a separate widget and is given the font explicitly, so its entries match
  // the closed box.
  liste->view()->setFont(police);
  return liste;
}
