#pragma once

// The export of a project to a video file: its media checked, its text and image layers painted
// into a scratch folder, the FFmpeg command planned and run with progress, time left and cancel.
// The scratch folder is removed whatever happens.

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <optional>

#include <app/editeur/modele/projet.h>
#include <app/editeur/modele/sortie_export.h>
#include <app/editeur/ffmpeg/tache_ffmpeg.h>

struct OptionsExport {
  QString chemin;
  ResolutionExport resolution = ResolutionExport::originale;
  int cadence = 30;  // the highest frame rate wanted
  QualiteExport qualite = QualiteExport::standard;
};

struct ResultatRendu {
  QString chemin;
  double duree = 0;  // the planned length, in seconds
  qint64 taille = 0;  // bytes written
  int largeur = 0;
  int hauteur = 0;
  int cadence = 0;
  // The render is kept, but these sources read shorter than they were probed: one sentence each.
  QStringList avertissements;
};

struct DimensionsExport {
  int cadence = 30;
  int hauteur = 1080;
  int largeur = 1920;

  bool operator==(const DimensionsExport&) const = default;
};

// Hears the share done (0..1) and the time left, none while it cannot be told yet.
using RappelRendu = std::function<void(double fraction, std::optional<std::chrono::milliseconds> reste)>;

// The project's canvas brought to the chosen resolution, and its frame rate within the chosen one.
DimensionsExport dimensionsExport(const Projet& projet, const OptionsExport& options);

// The distinct sources, in track order then clip order, that are no longer a file where they were.
QStringList sourcesManquantes(const Projet& projet);

// The time left once it can be told: more than 2 % done and at least 2 whole seconds spent.
std::optional<std::chrono::milliseconds> tempsRestant(double fraction, std::chrono::milliseconds ecoule);

// Throws ErreurMontage or RenduAnnule. The caller keeps `tache` for as long as the render runs and
// may cancel it at any moment.
QCoro::Task<ResultatRendu> rendreMontage(Projet projet, OptionsExport options, RappelRendu progression,
                                          TacheFfmpeg& tache);
