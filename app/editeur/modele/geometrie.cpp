/*
 * Chooses the canvas size from the project's measured videos, then fits each clip's media into a
 * canvas given by the caller. Quarter turns are taken into account in both, but the free rotation
 * angle is not applied to the rectangle.
 */
#include "geometrie.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <vector>

int pair(double x) {
  if (!(x >= 2)) return 2;  // also NaN
  // The cap is even and fits an int, so the final cast cannot overflow. 1079.6 floors to 1079 and
  // ends as 1078.
  const double entier = std::min(std::floor(x), double(INT_MAX - 1));
  const auto n = static_cast<long long>(entier);
  return static_cast<int>(n - n % 2);
}

namespace {

bool videoMesuree(const Element& e) { return e.type == TypeElement::video && e.largeurSource > 0; }

}  // namespace

QSize tailleCanevas(const Projet& projet) {
  std::vector<const Element*> videos;
  for (const auto& piste : projet.pistes)
    for (const auto& e : piste->elements)
      if (videoMesuree(*e)) videos.push_back(e.get());

  if (projet.format == FormatProjet::original) {
    const Element* modele = nullptr;
    for (const auto& e : projet.principale().elements)
      if (videoMesuree(*e)) {
        modele = e.get();
        break;
      }
    // Without a measured video on the main track, the first one found in track order decides.
    if (!modele && !videos.empty()) modele = videos.front();
    if (!modele) return {1920, 1080};
    const QSize orientee = modele->tailleOrientee();
    return {pair(orientee.width()), pair(orientee.height())};
  }

  int cote = 1080;
  if (!videos.empty()) {
    int plusGrand = 0;
    // A quarter turn only swaps the sides, so their minimum can be taken from the unturned size.
    for (const Element* e : videos) plusGrand = std::max(plusGrand, std::min(e->largeurSource, e->hauteurSource));
    cote = std::clamp(plusGrand, 240, 1080);
  }
  const double rl = rapportLargeur(projet.format);
  const double rh = rapportHauteur(projet.format);
  // cote is the short side: with 720, portrait gives 720 × 900 and paysage 1280 × 720.
  if (rl < rh) return {pair(cote), pair(cote * rh / rl)};
  return {pair(cote * rl / rh), pair(cote)};
}

QRectF rectMedia(const Element& element, double largeur, double hauteur, std::optional<double> largeurMedia,
                 std::optional<double> hauteurMedia) {
  double c = 0;
  double d = 0;
  if (!largeurMedia || !hauteurMedia) {
    const QSize orientee = element.tailleOrientee();
    c = orientee.width();
    d = orientee.height();
  } else if (element.quartTours % 2 == 1) {
    // The size passed in is that of the unturned media, so an odd number of quarter turns swaps
    // its sides; tailleOrientee has already done so.
    c = *hauteurMedia;
    d = *largeurMedia;
  } else {
    c = *largeurMedia;
    d = *hauteurMedia;
  }
  // A clip whose size is unknown fills the canvas.
  if (!(c >= 1) || !(d >= 1)) {
    c = std::round(largeur);
    d = std::round(hauteur);
  }
  // The smaller ratio makes both sides fit. For 1920 × 1080 in 1080 × 1920, f is 0.5625 and the
  // media measures 1080 × 607.5; centred at scale 1, its top is 960 - 303.75 = 656.25.
  const double f = std::min(largeur / c, hauteur / d);
  const double l = c * f * element.echelle;
  const double h = d * f * element.echelle;
  return {element.cx * largeur - l / 2, element.cy * hauteur - h / 2, l, h};
}
