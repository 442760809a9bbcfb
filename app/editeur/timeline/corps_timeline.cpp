/*
 * Arranges the ruler, headers, track zone, vertical scroll bar, playhead layer and bubble, and
 * turns pointer and wheel input into calls on the shared EtatTimeline. The widgets hold little
 * more than their drag state: they change EtatTimeline, and its signals, with the controller's,
 * lead to repaints. A view change moves the existing headers, while a project change may also
 * remake them. _disposer passes the body's size to EtatTimeline, whose visible width then sizes
 * the ruler and the zone.
 */
#include "corps_timeline.h"

#include "entete_piste.h"
#include <app/apparence/polices.h>
#include <app/apparence/theme_orvane.h>
#include "zone_pistes.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

using namespace timeline;

RegleTimeline::RegleTimeline(EtatTimeline& etat, QWidget* parent) : QWidget(parent), _etat(etat) {
  setCursor(Qt::SizeHorCursor);
  // Qt no longer clears the background first, so peindreRegle has to cover the whole widget.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void RegleTimeline::paintEvent(QPaintEvent*) {
  QPainter p(this);
  peindreRegle(p, size(), _etat.zoom(), _etat.defilement(), CouleursTimeline::courantes());
}

// The playhead jumps on the press itself. A scrub starts later, once the pointer has moved
// kSeuilGlisse from here.
void RegleTimeline::mousePressEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  _origine = e->position().x();
  _scrub = false;
  _etat.tetePar(e->position().x());
}

void RegleTimeline::mouseMoveEvent(QMouseEvent* e) {
  // An empty origin means that no left press began on the ruler.
  if (!_origine || !(e->buttons() & Qt::LeftButton)) return;
  const double x = e->position().x();
  if (_scrub) {
    _etat.scrub(x);
  } else if (std::abs(x - *_origine) >= kSeuilGlisse) {
    _scrub = true;
    _etat.debutScrub(x);
  }
}

void RegleTimeline::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  // Only a scrub that began is ended; a plain click sends neither debutScrub nor finScrub.
  if (_scrub) _etat.finScrub();
  _origine.reset();
  _scrub = false;
}

CoucheTete::CoucheTete(EtatTimeline& etat, QWidget* parent) : QWidget(parent), _etat(etat) {
  // Lets clicks reach the ruler and the zone beneath, since this layer covers both.
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAttribute(Qt::WA_NoSystemBackground);
  _teteMontree = etat.c().tete.valeur();
  connect(&etat.c().tete, &SignalObservable::change, this, [this] { _teteBouge(); });
}

// The strip around a playhead time, 8 pixels on each side of its column. At 3 s, zoom 100 and
// scroll 50, x is 250 and the strip covers 242 to 258.
QRect CoucheTete::_bande(double tete) const {
  const double x = tete * _etat.zoom() - _etat.defilement();
  return QRect(int(std::floor(x)) - 8, 0, 17, height());
}

// The old strip must be invalidated before the remembered time is replaced, or the old line would
// stay on screen. Both strips use the present zoom and scroll, so a change of those needs the full
// update done by CorpsTimeline.
void CoucheTete::_teteBouge() {
  update(_bande(_teteMontree));
  _teteMontree = _etat.c().tete.valeur();
  update(_bande(_teteMontree));
}

void CoucheTete::paintEvent(QPaintEvent*) {
  QPainter p(this);
  _teteMontree = _etat.c().tete.valeur();
  peindreTete(p, size(), _teteMontree, _etat.zoom(), _etat.defilement(), _etat.guide(), CouleursTimeline::courantes());
}

BarreDefilement::BarreDefilement(EtatTimeline& etat, Qt::Orientation sens, QWidget* parent)
    : QWidget(parent), _etat(etat), _sens(sens) {
  if (sens == Qt::Horizontal) setFixedHeight(int(kEpaisseurBarre));
}

double BarreDefilement::_longueur() const { return _sens == Qt::Horizontal ? width() : height(); }

double BarreDefilement::_le(const QMouseEvent* e) const {
  return _sens == Qt::Horizontal ? e->position().x() : e->position().y();
}

std::optional<Pouce> BarreDefilement::_pouce() const {
  if (_sens == Qt::Horizontal)
    return pouceHorizontal(_longueur(), _etat.largeurContenu(), _etat.largeurVisible(), _etat.defilement());
  return pouceVertical(_longueur(), _etat.hauteurVuePistes(), _etat.etendueMaxPistes(), _etat.decalagePistes());
}

void BarreDefilement::paintEvent(QPaintEvent*) {
  const std::optional<Pouce> pouce = _pouce();
  if (!pouce) return;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QColor couleur = PaletteOrvane::courante().texte;
  // _dernier doubles as the pressed flag: the thumb is darker while it holds a value.
  couleur.setAlphaF(_dernier ? 0.45 : 0.28);
  p.setPen(Qt::NoPen);
  p.setBrush(couleur);
  const QRectF r = _sens == Qt::Horizontal ? QRectF(pouce->debut, 2, pouce->longueur, height() - 4)
                                           : QRectF(2, pouce->debut, width() - 4, pouce->longueur);
  p.drawRoundedRect(r, 3, 3);
}

void BarreDefilement::mousePressEvent(QMouseEvent* e) {
  // Any point of the bar can start a drag, and the thumb does not jump to the pointer.
  if (e->button() == Qt::LeftButton) _dernier = _le(e);
  update();
}

void BarreDefilement::mouseMoveEvent(QMouseEvent* e) {
  if (!_dernier) return;
  // Measured from the last event, not from the press, because the thumb is computed afresh from a
  // scroll that already contains the earlier steps.
  const double delta = _le(e) - *_dernier;
  _dernier = _le(e);
  if (_sens == Qt::Horizontal)
    _etat.fixerDefilement(
        glisserPouceHorizontal(_longueur(), _etat.largeurContenu(), _etat.largeurVisible(), _etat.defilement(), delta));
  else
    _etat.fixerDecalagePistes(glisserPouceVertical(_longueur(), _etat.hauteurVuePistes(), _etat.etendueMaxPistes(),
                                                   _etat.decalagePistes(), delta));
}

void BarreDefilement::mouseReleaseEvent(QMouseEvent*) {
  _dernier.reset();
  update();
}

CorpsTimeline::CorpsTimeline(EtatTimeline& etat, const MediasTimeline& medias, QWidget* parent)
    : QWidget(parent), _etat(etat) {
  _regle = new RegleTimeline(etat, this);
  _colonne = new QWidget(this);
  _zone = new ZonePistes(etat, medias, this);
  _zone->setObjectName(QStringLiteral("zonePistes"));
  _verticale = new BarreDefilement(etat, Qt::Vertical, this);
  _bulle = new QLabel(this);
  _bulle->setObjectName(QStringLiteral("bulle"));
  _bulle->setAttribute(Qt::WA_TransparentForMouseEvents);
  _bulle->setAlignment(Qt::AlignCenter);
  _bulle->setFont(Polices::texte(11, QFont::DemiBold));
  _bulle->setStyleSheet(QStringLiteral("QLabel { background: white; color: #15171c; border-radius: 5px; }"));
  _bulle->hide();
  _tete = new CoucheTete(etat, this);

  auto toutRepeindre = [this] {
    _regle->update();
    _zone->update();
    _tete->update();
    _verticale->update();
    _majBulle();
  };
  connect(&etat, &EtatTimeline::aChange, this, [this, toutRepeindre] {
    _placerEntetes();
    toutRepeindre();
  });
  connect(&etat.c(), &ControleurMontage::change, this, [this, toutRepeindre] {
    _refaireEntetes();
    toutRepeindre();
  });
  connect(&etat.c().pixelsParSeconde, &SignalObservable::change, this, toutRepeindre);
  // The subscription is optional. The callback captures the zone's pointer by value, and the zone
  // is also handed over as the subscriber.
  if (medias.abonner) medias.abonner(_zone, [zone = _zone] { zone->update(); });
  _refaireEntetes();
}

// Each track adds its id, type and three flags, in row order. A track "p1" of type value 0, shown,
// muted and unlocked gives "p1:0010;". Anything new that a header displays has to be added here,
// or the header will go stale.
QString CorpsTimeline::_empreinteEntetes() const {
  QString empreinte;
  for (const auto& piste : _etat.c().projet().pistes)
    empreinte += piste->id + u':' + QString::number(int(piste->type)) + QString::number(piste->masquee) +
                 QString::number(piste->muette) + QString::number(piste->verrouillee) + u';';
  return empreinte;
}

void CorpsTimeline::_refaireEntetes() {
  const QString empreinte = _empreinteEntetes();
  if (empreinte == _empreinte && !_entetes.empty()) return;
  _empreinte = empreinte;
  // Deletion is deferred because a header's own toggle can cause this rebuild, and its click
  // handler is then still running.
  for (EntetePiste* entete : _entetes) entete->deleteLater();
  _entetes.clear();
  for (const auto& piste : _etat.c().projet().pistes) {
    auto* entete = new EntetePiste(_etat, *piste, _colonne);
    // A child added to a parent that is already visible stays hidden until shown.
    entete->show();
    _entetes.push_back(entete);
  }
  // The number of rows may have changed, so the vertical offset is clamped again before the
  // headers are placed.
  _etat.fixerHauteurVuePistes(_zone->height());
  _placerEntetes();
}

void CorpsTimeline::_placerEntetes() {
  double y = -_etat.decalagePistes();
  const auto& pistes = _etat.c().projet().pistes;
  // Both bounds are tested because the view can change while the headers still reflect an earlier
  // list of tracks.
  for (std::size_t i = 0; i < _entetes.size() && i < pistes.size(); ++i) {
    const int h = int(hauteurPiste(pistes[i]->type));
    _entetes[i]->setGeometry(0, int(std::round(y)), int(kLargeurEntetes), h);
    y += h;
  }
}

void CorpsTimeline::_disposer() {
  const int w = width();
  const int h = height();
  // Must come first: largeurVisible, read on the next line, depends on this width.
  _etat.fixerLargeurCorps(w);
  const int largeurZone = int(_etat.largeurVisible());
  const int haut = int(kHauteurRegle);
  _regle->setGeometry(int(kLargeurEntetes), 0, largeurZone, haut);
  _colonne->setGeometry(0, haut, int(kLargeurEntetes), std::max(0, h - haut));
  _zone->setGeometry(int(kLargeurEntetes), haut, largeurZone, std::max(0, h - haut));
  _verticale->setGeometry(w - int(kMargeDroite), haut, int(kMargeDroite), std::max(0, h - haut));
  _tete->setGeometry(int(kLargeurEntetes), 0, std::max(0, w - int(kLargeurEntetes) - int(kMargeDroite)), h);
  // The order sets the stacking: the playhead above the zone, the bubble above the playhead.
  _tete->raise();
  _bulle->raise();
  _etat.fixerHauteurVuePistes(std::max(0, h - haut));
  _placerEntetes();
  _majBulle();
}

void CorpsTimeline::_majBulle() {
  const std::optional<Bulle>& bulle = _etat.bulle();
  if (!bulle) {
    _bulle->hide();
    return;
  }
  // Centres the 68 pixel bubble on x and keeps it within the zone. With 800 visible, x = 10 gives
  // 0 and x = 790 gives 732. The inner maximum keeps the bounds in order when the zone is narrower
  // than the bubble.
  const double gauche = kLargeurEntetes + std::clamp(bulle->x - 34, 0.0, std::max(0.0, _etat.largeurVisible() - 68));
  _bulle->setText(bulle->texte);
  _bulle->setGeometry(int(std::round(gauche)), 28, 68, 20);
  _bulle->show();
  _bulle->raise();
}

void CorpsTimeline::resizeEvent(QResizeEvent*) { _disposer(); }

// Fills the two ends of the ruler's row, which the ruler leaves uncovered, in the ruler's colour.
void CorpsTimeline::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const CouleursTimeline couleurs = CouleursTimeline::courantes();
  p.fillRect(rect(), couleurs.fond);
  p.fillRect(QRect(0, 0, int(kLargeurEntetes), int(kHauteurRegle)), couleurs.fondRegle);
  p.fillRect(QRect(width() - int(kMargeDroite), 0, int(kMargeDroite), int(kHauteurRegle)), couleurs.fondRegle);
}

void CorpsTimeline::wheelEvent(QWheelEvent* e) {
  // Qt counts a notch as +120 when the wheel turns away from the user; the timeline's deltas are
  // positive downwards and to the right.
  const QPoint pixels = e->pixelDelta();
  const QPoint angles = e->angleDelta();
  // Pixel deltas are preferred when the device gives them. Otherwise a notch towards the user,
  // -120, becomes +120.
  const double dx = -(pixels.isNull() ? angles.x() : pixels.x());
  const double dy = -(pixels.isNull() ? angles.y() : pixels.y());
  const double xCorps = e->position().x();
  // With no zone width there is no pointer position to zoom around, so none is given.
  const std::optional<double> xZone =
      _zone->width() > 0 ? std::optional<double>(xCorps - kLargeurEntetes) : std::nullopt;
  _etat.molette(dx, dy, e->modifiers(), xCorps, xZone);
  e->accept();
}
