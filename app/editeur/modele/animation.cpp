/*
 * Computes, for a moment t of a clip, its fade factor, sound level and animated state, keeping
 * nothing between calls. Each phase is reduced to a progress of 0 to 1, entry counted from the
 * start and exit from the end, so the exit runs from 1 down to 0 and plays the entry curves
 * backwards. The entry sets the state first and the exit is combined onto it.
 */
#include "animation.h"

#include <algorithm>
#include <cmath>

namespace {

// std::clamp would let NaN through, so it is turned into 0 first.
double borner(double v) { return std::isnan(v) ? 0 : std::clamp(v, 0.0, 1.0); }

struct Sequence {
  double alpha = 1;
  double caracteres = 1;
  double echelle = 1;
};

bool estSequence(AnimationCalque a) {
  return a == AnimationCalque::zoomAvant || a == AnimationCalque::zoomArriere || a == AnimationCalque::rebond ||
         a == AnimationCalque::machine;
}

Sequence sequence(AnimationCalque a, double x) {
  switch (a) {
    case AnimationCalque::zoomAvant: return {x, 1, 0.6 + 0.4 * adoucir(x)};
    case AnimationCalque::zoomArriere: return {x, 1, 1.4 - 0.4 * adoucir(x)};
    case AnimationCalque::rebond: {
      const double y = x - 1;
      // Opacity is full from x = 0.25. The scale overshoots, about 1.09 at x = 0.5, before
      // settling at 1; the floor at 0 absorbs rounding near x = 0.
      return {std::min(1.0, 4 * x), 1, std::max(0.0, 1 + 2.70158 * y * y * y + 1.70158 * y * y)};
    }
    case AnimationCalque::machine: return {1, x, 1};
    default: return {};
  }
}

// How far a sliding layer stands from its place.
double decalage(double x) { return 0.08 * (1 - adoucir(x)); }

}  // namespace

double adoucir(double x) {
  const double r = 1 - x;
  return 1 - r * r * r;
}

double fonduPrincipal(const Element& element, double t, std::optional<double> entree, std::optional<double> sortie) {
  const double a = entree.value_or(element.fonduEntree);
  const double b = sortie.value_or(element.fonduSortie);
  double facteur = 1;
  if (a > 0) facteur = borner(t / a);
  // Multiplied, so fades that overlap on a short clip dim it together.
  if (b > 0) facteur *= borner((element.duree - t) / b);
  return facteur;
}

double volumeA(const Element& element, double t) {
  if (!element.sonActif()) return 0;
  return element.volume * fonduPrincipal(element, t);
}

// A transition is stored on the later of its two clips, so the entry fade looks at this clip and
// the exit fade at the next. An indice outside the list makes at() throw.
std::pair<double, double> fondusNoirs(const ElementsPrincipale& elements, int indice) {
  const Element& e = *elements.at(indice);
  double entree = e.fonduEntree;
  double sortie = e.fonduSortie;
  if (indice > 0 && e.transition == TypeTransition::noir)
    entree = std::max(entree, dureeTransitionEffective(elements, indice) / 2);
  const int suivant = indice + 1;
  if (suivant < int(elements.size()) && elements[suivant]->transition == TypeTransition::noir)
    sortie = std::max(sortie, dureeTransitionEffective(elements, suivant) / 2);
  return {entree, sortie};
}

EtatAnimation etatAnimation(const Element& element, double t) {
  EtatAnimation etat;
  if (element.animEntree != AnimationCalque::aucune && element.fonduEntree > 0) {
    const double p = borner(t / element.fonduEntree);
    if (estSequence(element.animEntree)) {
      const Sequence s = sequence(element.animEntree, p);
      etat.alpha = s.alpha;
      etat.caracteres = std::min(s.caracteres, 1.0);
      etat.echelle = s.echelle;
    } else {
      etat.alpha = p;
    }
    switch (element.animEntree) {
      case AnimationCalque::glisserHaut: etat.dy = decalage(p); break;
      case AnimationCalque::glisserBas: etat.dy = -decalage(p); break;
      case AnimationCalque::glisserGauche: etat.dx = decalage(p); break;
      case AnimationCalque::glisserDroite: etat.dx = -decalage(p); break;
      default: break;
    }
  }
  if (element.animSortie != AnimationCalque::aucune && element.fonduSortie > 0) {
    const double e = borner((element.duree - t) / element.fonduSortie);
    if (estSequence(element.animSortie)) {
      const Sequence s = sequence(element.animSortie, e);
      etat.caracteres = std::min(etat.caracteres, s.caracteres);
      etat.echelle *= s.echelle;
      etat.alpha *= s.alpha;
    } else {
      etat.alpha *= e;
    }
    switch (element.animSortie) {
      // The sign is the reverse of the entry's, so a layer sliding up arrives from below and
      // leaves upward, reaching dy = −0.08 at its end.
      case AnimationCalque::glisserHaut: etat.dy -= decalage(e); break;
      case AnimationCalque::glisserBas: etat.dy += decalage(e); break;
      case AnimationCalque::glisserGauche: etat.dx -= decalage(e); break;
      case AnimationCalque::glisserDroite: etat.dx += decalage(e); break;
      default: break;
    }
  }
  return etat;
}
