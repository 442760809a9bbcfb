/*
 * Holds the view state of the timeline, that is scroll, row offset, bubble, guide and current
 * drag, and turns gestures into controller calls. Positions arrive in zone pixels and become
 * seconds as (x + scroll) / zoom. A clip drag runs through debutGlisse, majGlisse and finGlisse:
 * live edits go inside a controller gesture, opened once the pointer has really moved and closed
 * on release. Menus and drops end in controller edits or in optional callbacks. Clips and tracks
 * are looked up again by id after anything that may have changed the project.
 */
#include "etat_timeline.h"

#include <app/editeur/modele/edition.h>
#include <app/editeur/modele/formats.h>

#include <QLineF>

#include <algorithm>
#include <cmath>

using namespace timeline;

EtatTimeline::EtatTimeline(ControleurMontage& controleur, QObject* parent)
    : QObject(parent), horloge([] { return std::chrono::steady_clock::now(); }), _c(controleur) {
  connect(&_c.tete, &SignalObservable::change, this, [this] { _suivreTete(); });
}

// Rows get 40 pixels of free space below them. With 300 of rows in a view of 200 the range is 340
// - 200 = 140; with 100 of rows it is 0 and nothing scrolls.
double EtatTimeline::etendueMaxPistes() const {
  const double contenu = std::max(hauteurRangs(_c.projet()) + 40, _hauteurVuePistes - 2);
  return std::max(0.0, contenu - _hauteurVuePistes);
}

void EtatTimeline::fixerLargeurCorps(double largeurCorps) {
  const double largeur = largeurVisiblePour(largeurCorps);
  if (largeur == _largeurVisible) return;
  _largeurVisible = largeur;
  _borner();
  _reconstruire();
}

// A taller view shortens the scroll range, so the offset is clamped again: with 300 of rows, going
// from 200 to 300 high brings an offset of 140 down to 40.
void EtatTimeline::fixerHauteurVuePistes(double hauteur) {
  _hauteurVuePistes = std::max(0.0, hauteur);
  fixerDecalagePistes(_decalagePistes);
}

double EtatTimeline::largeurContenu() const { return ::largeurContenu(_c.projet().duree(), zoom()); }

void EtatTimeline::_borner() { _defilement = bornerDefilement(_defilement, _c.projet().duree(), zoom(), _largeurVisible); }

void EtatTimeline::fixerDefilement(double defilement) {
  const double avant = _defilement;
  _defilement = defilement;
  _borner();
  // Compared after clamping, so pushing against either end causes no rebuild.
  if (_defilement != avant) _reconstruire();
}

void EtatTimeline::fixerDecalagePistes(double decalage) {
  // std::clamp would let a NaN through, so values that are not finite become 0 first.
  const double borne = std::clamp(std::isfinite(decalage) ? decalage : 0.0, 0.0, etendueMaxPistes());
  if (borne == _decalagePistes) return;
  _decalagePistes = borne;
  _reconstruire();
}

// The fit is computed as a pair. _reconstruire comes last, when both the zoom and the scroll are
// in place.
void EtatTimeline::ajuster() {
  const Cadrage cadrage = ::ajuster(_c.projet().duree(), _largeurVisible);
  _c.pixelsParSeconde.fixer(cadrage.zoom);
  _defilement = cadrage.defilement;
  _reconstruire();
}

// The wheel passes the pointer's x as the anchor and the toolbar buttons pass none; the playhead
// time goes along in both cases.
void EtatTimeline::zoomer(double facteur, std::optional<double> ancrage) {
  const Cadrage cadrage =
      ::zoomer({zoom(), _defilement}, facteur, ancrage, _c.tete.valeur(), _c.projet().duree(), _largeurVisible);
  _c.pixelsParSeconde.fixer(cadrage.zoom);
  _defilement = cadrage.defilement;
  _reconstruire();
}

void EtatTimeline::defilerAuBord(double x) {
  const double pas = pasAuBord(x, _largeurVisible, _defilement);
  if (pas != 0) fixerDefilement(_defilement + pas);
}

void EtatTimeline::tetePar(double x) {
  double t = (x + _defilement) / zoom();
  // The snapping distance is fixed in pixels and divided by the zoom, so it feels the same on
  // screen at any scale while covering less time when zoomed in.
  if (_c.aimantation()) t = aimanter(ciblesDAimantation(_c.projet()), t, kAimantPixels / zoom());
  _c.deplacerTete(t);
}

void EtatTimeline::debutScrub(double x) {
  // Raised before the first move, so whatever reacts to the playhead already sees a scrub in
  // progress.
  _c.enScrub.fixer(true);
  scrub(x);
}

void EtatTimeline::scrub(double x) {
  // The edge scroll must come before the playhead move, which converts x with the current scroll.
  // The bubble is then placed from the resulting playhead time, so it follows a snap rather than
  // the pointer.
  defilerAuBord(x);
  tetePar(x);
  const double tete = _c.tete.valeur();
  _bulle = Bulle{zoom() * tete - _defilement, formatTemps(tete)};
  _reconstruire();
}

void EtatTimeline::finScrub() {
  _c.enScrub.fixer(false);
  if (_bulle) {
    _bulle.reset();
    _reconstruire();
  }
}

void EtatTimeline::molette(double dx, double dy, Qt::KeyboardModifiers touches, double xCorps,
                           std::optional<double> xZone) {
  if (touches & (Qt::ControlModifier | Qt::MetaModifier)) {
    // An exponential makes opposite turns cancel out. A notch away from the user, dy = -120, gives
    // 1.0015^120, about 1.2.
    zoomer(std::pow(1.0015, -dy), xZone);
    return;
  }
  const bool surEntetes = xCorps < kLargeurEntetes;
  const bool rangsDefilent = etendueMaxPistes() > 0;
  // Rows scroll with Shift or over the headers, provided they overflow and the wheel has no
  // sideways part. Everything else scrolls the time, with dx first and dy as the substitute.
  if (((touches & Qt::ShiftModifier) || surEntetes) && rangsDefilent && dx == 0) {
    fixerDecalagePistes(_decalagePistes + dy);
    return;
  }
  fixerDefilement(_defilement + (dx != 0 ? dx : dy));
}

void EtatTimeline::_suivreTete() {
  // The view follows the playhead during playback only, so moving it by hand does not trigger this
  // scroll.
  if (!_c.enLecture.valeur()) return;
  if (const auto suivi = suivreTete(_c.tete.valeur(), {zoom(), _defilement}, _largeurVisible)) {
    _defilement = *suivi;
    _reconstruire();
  }
}

void EtatTimeline::clicClip(const QString& id) {
  const auto maintenant = horloge();
  // A double click needs the same clip twice within the delay. The id is kept afterwards, so a
  // third quick click counts as double again.
  const bool double_ = _dernierClic == id && maintenant - _momentDernierClic < std::chrono::milliseconds(kDoubleClicMs);
  _dernierClic = id;
  _momentDernierClic = maintenant;
  _c.selectionner(id);
  if (!double_) return;
  const Element* e = _c.projet().element(id);
  if (!e) return;
  switch (e->type) {
    case TypeElement::texte: _c.ouvrirReglage(QStringLiteral("texte")); break;
    case TypeElement::image: _c.ouvrirReglage(QStringLiteral("rotation")); break;
    case TypeElement::video:
    case TypeElement::audio: _c.ouvrirReglage(QStringLiteral("volume")); break;
  }
}

void EtatTimeline::tapeVide(double x) {
  _c.selectionner(std::nullopt);
  tetePar(x);
}

void EtatTimeline::debutGlisse(const QString& id, ModeGlisse mode, QPointF position) {
  _c.selectionner(id);
  // A locked clip is still selected, but no drag is recorded and majGlisse then returns at once.
  if (_c.verrouille(id)) return;
  const Element* e = _c.projet().element(id);
  if (!e) return;
  // The start, end and playhead times are frozen here, so later steps work from the drag's origin.
  _glisse = Glisse{id, mode, position, e->debut, e->debut + e->duree, position, 0, false, _c.tete.valeur()};
}

// The gesture's callback returns nothing, so the amount really applied is carried out through a
// captured local. This relies on pendantGeste running the callback before it returns.
double EtatTimeline::_rogner(const std::function<double(Projet&)>& changement) {
  double applique = 0;
  _c.pendantGeste([&](Projet& projet) { applique = changement(projet); });
  return applique;
}

void EtatTimeline::majGlisse(QPointF p) {
  if (!_glisse) return;
  // The clip is looked up by its id at every step: a live update may have replaced the project.
  const Element* e = _c.projet().element(_glisse->id);
  const Piste* piste = e ? _c.projet().pisteDe(_glisse->id) : nullptr;
  if (!e || !piste) return;
  if (!_glisse->lance) {
    // Below the threshold nothing is touched and no gesture is opened, so a slightly shaky click
    // stays a click.
    if (QLineF(_glisse->origine, p).length() < kSeuilGlisse) return;
    _glisse->lance = true;
    _c.debutGeste();
    // Trims move the playhead with the edge, which is why they count as a scrub.
    if (_glisse->mode != ModeGlisse::deplacer) _c.enScrub.fixer(true);
  }
  defilerAuBord(p.x());
  _glisse->position = p;
  const QString id = _glisse->id;
  const double z = zoom();
  const double dt = (p.x() - _glisse->origine.x()) / z;
  const double tolerance = kAimantPixels / z;
  // Takes the playhead time from the drag's start, since a trim drags the current one along with
  // the edge being snapped.
  const std::vector<double> cibles =
      _c.aimantation() ? ciblesDAimantation(_c.projet(), id, _glisse->teteDepart) : std::vector<double>{};
  std::optional<double> candidat;
  const bool principale = piste->type == TypePiste::principale;
  const double dureeClip = e->duree;

  switch (_glisse->mode) {
    case ModeGlisse::rognerFin: {
      const double voulue = _glisse->fin + dt;
      const double aimantee = aimanter(cibles, voulue, tolerance);
      if (aimantee != voulue) candidat = aimantee;
      // The callback asks for the gap between the wanted end and the live end. If 5.5 is wanted
      // and earlier steps reached 5.3, it asks for 0.2.
      _rogner([&](Projet& projet) {
        const Element* x = projet.element(id);
        return x ? rognerFin(projet, id, aimantee - (x->debut + x->duree)) : 0.0;
      });
      break;
    }
    case ModeGlisse::rognerDebut:
      if (principale) {
        // On the main track the applied trims are summed and each step asks for the remainder:
        // with dt = 0.5 and 0.3 already applied, 0.2. A part that was refused is thus asked for
        // again at the next step.
        const double demande = dt - _glisse->rogne;
        _glisse->rogne += _rogner([&](Projet& projet) { return rognerDebut(projet, id, demande); });
      } else {
        const double voulu = _glisse->debut + dt;
        const double aimante = aimanter(cibles, voulu, tolerance);
        if (aimante != voulu) candidat = aimante;
        _rogner([&](Projet& projet) {
          const Element* x = projet.element(id);
          return x ? rognerDebut(projet, id, aimante - x->debut) : 0.0;
        });
      }
      break;
    case ModeGlisse::deplacer:
      if (principale) {
        // Main track clips stay in place during the drag; only the insertion index follows the
        // clip's centre. A clip starting at 4, lasting 2 and moved by 1 has its centre at 6.
        const double centre = _glisse->debut + dt + dureeClip / 2;
        _indexInsertion = indexDInsertion(_c.projet(), centre, id);
        _reconstruire();
      } else {
        double b = std::max(0.0, _glisse->debut + dt);
        if (_c.aimantation()) {
          // Tries both edges, with s2 expressed as a start time. The smaller shift wins and a tie
          // goes to the start. For a 3 s clip at 2.96 with targets 3 and 5.98 in reach, s1 shifts
          // by 0.04 and s2 = 2.98 by 0.02, so the end snaps and the guide stands at 5.98.
          const double s1 = aimanter(cibles, b, tolerance);
          const double s2 = aimanter(cibles, b + dureeClip, tolerance) - dureeClip;
          if (s1 != b && (s2 == b || std::abs(s1 - b) <= std::abs(s2 - b))) {
            b = s1;
            candidat = s1;
          } else if (s2 != b) {
            b = s2;
            candidat = s2 + dureeClip;
          }
        }
        const Piste* sous = pisteA(_c.projet(), p.y() + _decalagePistes);
        // Audio clips may go to audio tracks and the others to overlay tracks. Over anything else,
        // the clip keeps its own track as the target.
        const bool accepte =
            sous && ((sous->type == TypePiste::audio && e->type == TypeElement::audio) ||
                     (sous->type == TypePiste::superposition && e->type != TypeElement::audio));
        _pisteCible = accepte ? sous->id : piste->id;
        const double debut = std::max(0.0, b);
        // Only the start time changes live; the move to the target track waits for finGlisse.
        _c.pendantGeste([&](Projet& projet) {
          if (Element* x = projet.element(id)) x->debut = debut;
        });
      }
      break;
  }

  if (candidat != _guide) {
    _guide = candidat;
    _reconstruire();
  }
  // Read again because the edits above may have replaced the project, leaving e pointing at an old
  // clip.
  const Element* apres = _c.projet().element(id);
  if (!apres) return;
  const double finClip = apres->debut + apres->duree;
  const double tempsBulle = _glisse->mode == ModeGlisse::rognerFin ? finClip : apres->debut;
  if (_glisse->mode == ModeGlisse::rognerDebut) _c.deplacerTete(apres->debut);
  // Stops 0.02 s short of the end so that the playhead stays within the clip; the maximum covers
  // clips shorter than that.
  if (_glisse->mode == ModeGlisse::rognerFin) _c.deplacerTete(std::max(apres->debut, finClip - 0.02));
  const bool placePrincipale = _glisse->mode == ModeGlisse::deplacer && principale;
  // The index counts from 0 and the label from 1, so index 2 reads "Position 3".
  const QString texte = placePrincipale ? QStringLiteral("Position %1").arg(_indexInsertion.value_or(0) + 1)
                                        : formatTemps(tempsBulle);
  _bulle = Bulle{tempsBulle * z - _defilement, texte};
  _reconstruire();
}

void EtatTimeline::finGlisse() {
  // The drag is copied and then cleared before the final edit, so a repaint caused by that edit no
  // longer sees a drag.
  const std::optional<Glisse> g = _glisse;
  _glisse.reset();
  _c.enScrub.fixer(false);
  _bulle.reset();
  // A drag that was not launched opened no gesture, so there is none to close.
  if (!g || !g->lance) {
    _reconstruire();
    return;
  }
  const std::optional<int> k = _indexInsertion;
  const std::optional<QString> cible = _pisteCible;
  _indexInsertion.reset();
  _pisteCible.reset();
  _guide.reset();
  _reconstruire();
  const Element* e = _c.projet().element(g->id);
  const Piste* piste = e ? _c.projet().pisteDe(g->id) : nullptr;
  if (e && piste && g->mode == ModeGlisse::deplacer) {
    const QString id = g->id;
    if (piste->type == TypePiste::principale && k) {
      const int indice = *k;
      _c.finGeste([id, indice](Projet& projet) { reordonnerPrincipale(projet, id, indice); });
      return;
    }
    if (piste->type != TypePiste::principale) {
      // Without a target the clip stays on its own track. The start is the live one, which already
      // includes any snap.
      const QString vers = cible.value_or(piste->id);
      const double debut = e->debut;
      _c.finGeste([id, vers, debut](Projet& projet) { deplacer(projet, id, vers, debut); });
      return;
    }
  }
  // Closes the gesture for trims, and also when the clip has vanished or no insertion index was
  // found.
  _c.finGeste();
}

void EtatTimeline::survolDepot(QPointF position) {
  if (_repereDepot == position) return;
  _repereDepot = position;
  _reconstruire();
}

void EtatTimeline::quitterDepot() {
  if (!_repereDepot) return;
  _repereDepot.reset();
  _reconstruire();
}

void EtatTimeline::deposer(const QString& chemin, QPointF p) {
  _repereDepot.reset();
  _reconstruire();
  const double t = std::max(0.0, (p.x() + _defilement) / zoom());
  const Piste* piste = pisteA(_c.projet(), p.y() + _decalagePistes);
  std::optional<int> indice;
  // An insertion index is given for a drop on the main track alone. The track passed to the
  // callback can be null, when the drop is on no row.
  if (piste && piste->type == TypePiste::principale) indice = indexDInsertion(_c.projet(), t);
  if (onDepot) onDepot(chemin, t, piste, indice);
}

// Gives nothing for a missing callback, a cancelled menu, an index out of range, or an entry that
// is disabled or not a real choice. The entry is returned by value because callers pass a
// temporary list.
std::optional<EntreeMenu> EtatTimeline::_choisir(const std::vector<EntreeMenu>& entrees, QPoint global) {
  if (!choisirDansMenu) return std::nullopt;
  const std::optional<int> choix = choisirDansMenu(entrees, global);
  if (!choix || *choix < 0 || *choix >= int(entrees.size())) return std::nullopt;
  const EntreeMenu& entree = entrees[*choix];
  if (entree.sorte != EntreeMenu::Sorte::entree || !entree.actif) return std::nullopt;
  return entree;
}

void EtatTimeline::menuClip(const QString& id, QPoint global) {
  // Selecting comes first because several of the choices below act on the selection, not on an id.
  _c.selectionner(id);
  const Element* e = _c.projet().element(id);
  if (!e) return;
  const std::optional<EntreeMenu> choix = _choisir(entreesMenuClip(_c.projet(), *e, _c.tete.valeur()), global);
  if (!choix) return;
  const QString valeur = choix->valeur;
  // The text after "r:" is the name of the setting to open: "r:volume" opens "volume".
  if (valeur.startsWith(QStringLiteral("r:"))) {
    _c.ouvrirReglage(valeur.mid(2));
  } else if (valeur == QLatin1String("diviser")) {
    _c.diviser();
  } else if (valeur == QLatin1String("dupliquer")) {
    _c.dupliquerSelection();
  } else if (valeur == QLatin1String("detacher")) {
    _c.detacherAudioSelection();
  } else if (valeur == QLatin1String("muet")) {
    _c.reglerSelection([](Element& x) { x.muet = !x.muet; });
  } else if (valeur == QLatin1String("supprimer")) {
    _c.supprimerSelection();
  }
}

void EtatTimeline::menuPiste(const QString& idPiste, QPoint global) {
  const Piste* piste = _c.projet().piste(idPiste);
  if (!piste) return;
  // Read before the menu opens, since the track pointer may no longer be valid once a choice comes
  // back.
  const GenrePiste genre = genreAjoute(*piste);
  const std::optional<EntreeMenu> choix = _choisir(entreesMenuPiste(*piste), global);
  if (!choix) return;
  const QString valeur = choix->valeur;
  auto basculer = [&](bool Piste::*drapeau) {
    _c.modifier([idPiste, drapeau](Projet& projet) {
      if (Piste* p = projet.piste(idPiste)) p->*drapeau = !(p->*drapeau);
    });
  };
  if (valeur == QLatin1String("masquer")) {
    basculer(&Piste::masquee);
  } else if (valeur == QLatin1String("muette")) {
    basculer(&Piste::muette);
  } else if (valeur == QLatin1String("verrou")) {
    basculer(&Piste::verrouillee);
  } else if (valeur == QLatin1String("ajouter")) {
    if (onAjouterPiste) onAjouterPiste(genre);
  } else if (valeur == QLatin1String("supprimer")) {
    _c.modifier([idPiste](Projet& projet) { supprimerPiste(projet, idPiste); });
  }
}

void EtatTimeline::menuTransition(const QString& id, QPoint global) {
  const Element* e = _c.projet().element(id);
  if (!e) return;
  const std::optional<EntreeMenu> choix = _choisir(entreesMenuTransition(*e), global);
  if (!choix) return;
  const EntreeMenu& entree = *choix;
  // The clip is read again: the menu ran an event loop.
  const Element* actuel = _c.projet().element(id);
  if (!actuel) return;
  // An entry carries a transition or a duration; the value it lacks is taken from the clip as it
  // is now.
  if (entree.transition)
    _c.poserTransitionClip(id, *entree.transition, actuel->dureeTransition);
  else if (entree.duree)
    _c.poserTransitionClip(id, actuel->transition, *entree.duree);
}

VueZone EtatTimeline::vueZone(double hauteur) const {
  VueZone vue;
  // Borrowed, not copied: the view must be used before the project is replaced, so it should not
  // be kept between paints.
  vue.projet = &_c.projet();
  vue.zoom = zoom();
  vue.defilement = _defilement;
  vue.largeurVisible = _largeurVisible;
  vue.hauteur = hauteur;
  vue.decalage = _decalagePistes;
  vue.selection = _c.selection();
  // The drag's start stays in seconds while its displacement is in pixels.
  if (_glisse)
    vue.glisse = GlisseVue{_glisse->id, _glisse->mode, _glisse->debut, _glisse->position.x() - _glisse->origine.x(),
                           _glisse->lance};
  vue.pisteCible = _pisteCible;
  vue.indexInsertion = _indexInsertion;
  vue.repereDepot = _repereDepot;
  return vue;
}
