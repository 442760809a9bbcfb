/*
 * Turns the export's quality and resolution choices into labels, encoder settings, an output size,
 * a frame rate and a size estimate. The functions keep no state: tailleSortie takes its short side
 * from coteCible, and estimerTaille combines the picture and sound figures of the chosen quality.
 */
#include "sortie_export.h"

#include "geometrie.h"

#include <algorithm>
#include <cmath>

QString etiquette(QualiteExport qualite) {
  switch (qualite) {
    case QualiteExport::compacte: return QStringLiteral("Compacte");
    case QualiteExport::standard: return QStringLiteral("Standard");
    case QualiteExport::haute: return QStringLiteral("Haute");
  }
  return {};
}

int crf(QualiteExport qualite) {
  switch (qualite) {
    case QualiteExport::compacte: return 26;
    case QualiteExport::standard: return 23;
    case QualiteExport::haute: return 20;
  }
  // Reached only by a value outside the enumeration, which is treated as standard.
  return 23;
}

int debitAudio(QualiteExport qualite) { return qualite == QualiteExport::compacte ? 96 : 128; }

double facteurTaille(QualiteExport qualite) {
  switch (qualite) {
    case QualiteExport::compacte: return 0.016;
    case QualiteExport::standard: return 0.021;
    case QualiteExport::haute: return 0.028;
  }
  return 0.021;
}

QString etiquette(ResolutionExport resolution) {
  switch (resolution) {
    case ResolutionExport::originale: return QStringLiteral("Originale");
    case ResolutionExport::p1080: return QStringLiteral("1080p");
    case ResolutionExport::p720: return QStringLiteral("720p");
    case ResolutionExport::p480: return QStringLiteral("480p");
  }
  return {};
}

int coteCible(ResolutionExport resolution) {
  switch (resolution) {
    case ResolutionExport::originale: return 0;
    case ResolutionExport::p1080: return 1080;
    case ResolutionExport::p720: return 720;
    case ResolutionExport::p480: return 480;
  }
  return 0;
}

int cadenceSortie(const Projet& projet, int maximum) {
  double plusHaute = 0;
  for (const Element* e : projet.tousLesElements())
    if (e->type == TypeElement::video && e->cadenceSource > 0) plusHaute = std::max(plusHaute, e->cadenceSource);
  if (plusHaute <= 0) return maximum;
  // A rate of 23.976 gives 24, and 60 under a maximum of 30 gives 30. The lower bound keeps a rate
  // such as 0.3, which rounds to 0, at 1.
  return std::max(1, static_cast<int>(std::min<double>(maximum, std::round(plusHaute))));
}

QSize tailleSortie(QSize taille, ResolutionExport resolution) {
  const int w = taille.width();
  const int h = taille.height();
  const int m = std::min(w, h);
  const int c = coteCible(resolution);
  if (c == 0 || c >= m) return {pair(w), pair(h)};
  // In doubles: w × c overflows an int for absurd canvases.
  return {pair(double(w) * c / m), pair(double(h) * c / m)};
}

std::int64_t estimerTaille(double cadence, int cote1, int cote2, QualiteExport qualite, double secondes) {
  const double rapport = cadence / 30;
  // Bits grow more slowly than the frame rate: doubling it from 30 to 60 multiplies the picture's
  // share by about 1.52.
  const double g = rapport == 1 ? 1 : std::pow(rapport, 0.6);
  const double bits =
      (double(cote1) * cote2 * 30 * facteurTaille(qualite) * g + debitAudio(qualite) * 1000.0) * secondes;
  // At 30 frames per second, 1920 × 1080 in standard for 10 seconds gives (1306368 + 128000) × 10
  // / 8 = 1792960 bytes.
  return std::llround(bits / 8);
}
