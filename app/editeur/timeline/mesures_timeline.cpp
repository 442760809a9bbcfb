/*
 * Holds the timeline's geometry as functions without state: callers pass in zoom, scroll and sizes
 * and store what comes back. Times are in seconds, zoom in pixels per second, scroll in pixels, so
 * a time's place in the view is time * zoom - scroll. Zooming passes its new scroll through the
 * same bounds as plain scrolling. Each scrollbar has a pair of functions, one placing the thumb
 * and one turning a thumb drag back into a scroll.
 */
#include "mesures_timeline.h"

#include <algorithm>
#include <cmath>

using namespace timeline;

double hauteurPiste(TypePiste type) {
  switch (type) {
    case TypePiste::principale: return 74;
    case TypePiste::superposition: return 52;
    case TypePiste::audio: return 54;
  }
  return 52;
}

QString texteGenre(GenrePiste genre) {
  switch (genre) {
    case GenrePiste::principale: return QStringLiteral("Vidéo sur la piste principale");
    case GenrePiste::incrustation: return QStringLiteral("Vidéo en incrustation");
    case GenrePiste::image: return QStringLiteral("Image");
    case GenrePiste::texte: return QStringLiteral("Texte");
    case GenrePiste::audio: return QStringLiteral("Audio");
  }
  return {};
}

QString iconeGenre(GenrePiste genre) {
  switch (genre) {
    case GenrePiste::principale: return QStringLiteral("movie");
    case GenrePiste::incrustation: return QStringLiteral("picture_in_picture");
    case GenrePiste::image: return QStringLiteral("image");
    case GenrePiste::texte: return QStringLiteral("title");
    case GenrePiste::audio: return QStringLiteral("music_note");
  }
  return {};
}

double largeurVisiblePour(double largeurCorps) {
  return std::max(100.0, largeurCorps - kLargeurEntetes - kMargeDroite);
}

// Leaves ten seconds of room after the end and shows at least thirty: a 5 s project is 30 s wide,
// a 60 s one 70 s.
double largeurContenu(double duree, double zoom) { return std::max(duree + 10, 30.0) * zoom; }

double bornerDefilement(double defilement, double duree, double zoom, double largeurVisible) {
  const double maximum = std::max(0.0, largeurContenu(duree, zoom) - largeurVisible + kDepassement);
  // A non-finite scroll must be replaced first, since clamp would let NaN through.
  return std::clamp(std::isfinite(defilement) ? defilement : 0.0, 0.0, maximum);
}

// Speed grows with depth into the edge band: 10 px in gives 10 * 0.6 + 4 = 10, capped at 24.
// Leftward steps are negative and stop at scroll 0.
double pasAuBord(double x, double largeurVisible, double defilement) {
  const double droite = largeurVisible - kBandeBord;
  if (x > droite) return std::min((x - droite) * 0.6 + 4, 24.0);
  if (x < kBandeBord && defilement > 0) return -std::min((kBandeBord - x) * 0.6 + 4, 24.0);
  return 0;
}

Cadrage zoomer(Cadrage depart, double facteur, std::optional<double> ancrage, double tete, double duree,
               double largeurVisible) {
  // Without an anchor the playhead stays put; if it is out of view, the nearest edge does.
  const double a = ancrage ? *ancrage : std::clamp(depart.zoom * tete - depart.defilement, 0.0, largeurVisible);
  const double z0 = depart.zoom;
  double zoom = z0 * facteur;
  zoom = std::isfinite(zoom) ? std::clamp(zoom, kZoomMin, kZoomMax) : z0;
  // Keeps the time under the anchor fixed: scroll 100, anchor 200, zoom 50 to 100 gives 300 / 50 *
  // 100 - 200 = 400.
  const double defilement = (depart.defilement + a) / z0 * zoom - a;
  return {zoom, bornerDefilement(defilement, duree, zoom, largeurVisible)};
}

Cadrage ajuster(double duree, double largeurVisible) {
  return {std::clamp((largeurVisible - 50) / std::max(duree, 1.0), kZoomMin, kZoomMax), 0};
}

std::optional<double> suivreTete(double tete, Cadrage cadrage, double largeurVisible) {
  const double x = tete * cadrage.zoom;
  const double dansVue = x - cadrage.defilement;
  // Jumps so that the playhead lands 40 px from the left edge, or nearer at the very start.
  if (dansVue > largeurVisible - 30 || dansVue < 0) return std::max(0.0, x - 40);
  return std::nullopt;
}

Pouce pouceHorizontal(double longueur, double contenu, double largeurVisible, double defilement) {
  const double c = std::max(contenu, largeurVisible);
  // The thumb keeps at least 30 px unless the track itself is shorter.
  const double largeur = std::min(longueur, std::max(30.0, longueur * largeurVisible / c));
  const double m = std::max(1.0, c - largeurVisible);
  const double fraction = std::clamp(defilement / m, 0.0, 1.0);
  return {fraction * (longueur - largeur), largeur};
}

double glisserPouceHorizontal(double longueur, double contenu, double largeurVisible, double defilement, double dx) {
  const double c = std::max(contenu, largeurVisible);
  const double m = std::max(1.0, c - largeurVisible);
  if (longueur <= 0) return std::clamp(defilement, 0.0, m);
  return std::clamp(defilement + dx * c / longueur, 0.0, m);
}

std::optional<Pouce> pouceVertical(double longueur, double vue, double etendueMax, double decalage) {
  if (!(etendueMax > 0) || longueur <= 0) return std::nullopt;
  // The lower bound must not exceed longueur, or clamp would be undefined on a short track.
  const double hauteur = std::clamp(longueur * vue / (vue + etendueMax), std::min(30.0, longueur), longueur);
  return Pouce{std::clamp(decalage / etendueMax, 0.0, 1.0) * (longueur - hauteur), hauteur};
}

double glisserPouceVertical(double longueur, double vue, double etendueMax, double decalage, double dy) {
  if (!(etendueMax > 0) || longueur <= 0) return 0;
  return std::clamp(decalage + dy * (vue + etendueMax) / longueur, 0.0, etendueMax);
}

// Picks the smallest step whose marks are at least 70 px apart: at zoom 50, 1 s gives 50 px, so 2
// s is chosen.
double pasRegle(double zoom) {
  static constexpr double kPas[] = {0.1, 0.25, 0.5, 1, 2, 5, 10, 15, 30, 60, 120, 300, 600, 1800, 3600};
  for (double p : kPas)
    if (p * zoom >= 70) return p;
  return 3600;
}
