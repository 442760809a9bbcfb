#pragma once

// The export's choices and the figures derived from them: output size, frame rate and an
// estimate of the file's size.

#include "enumerations.h"
#include "projet.h"

#include <QSize>
#include <QString>

#include <cstdint>

enum class QualiteExport { compacte, standard, haute };
enum class ResolutionExport { originale, p1080, p720, p480 };

template <>
struct NomsEnumeration<QualiteExport> {
  static constexpr std::pair<QualiteExport, std::string_view> table[] = {
      {QualiteExport::compacte, "compacte"}, {QualiteExport::standard, "standard"}, {QualiteExport::haute, "haute"}};
};
template <>
struct NomsEnumeration<ResolutionExport> {
  static constexpr std::pair<ResolutionExport, std::string_view> table[] = {{ResolutionExport::originale, "originale"},
                                                                           {ResolutionExport::p1080, "p1080"},
                                                                           {ResolutionExport::p720, "p720"},
                                                                           {ResolutionExport::p480, "p480"}};
};

QString etiquette(QualiteExport qualite);
int crf(QualiteExport qualite);          // x264's constant rate factor
int debitAudio(QualiteExport qualite);   // kbit/s
double facteurTaille(QualiteExport qualite);  // bits per pixel and frame, for the estimate

QString etiquette(ResolutionExport resolution);
int coteCible(ResolutionExport resolution);  // the wanted short side; 0 keeps the canvas

// The highest whole frame rate of the project's videos within `maximum`, or `maximum` when no
// video's rate is known.
int cadenceSortie(const Projet& projet, int maximum);

// The canvas brought down to the resolution's short side, even sides, never enlarged.
QSize tailleSortie(QSize taille, ResolutionExport resolution);

// The expected file size in bytes.
std::int64_t estimerTaille(double cadence, int cote1, int cote2, QualiteExport qualite, double secondes);
