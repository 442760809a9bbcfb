#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>
#include <chrono>
#include <optional>

// What a probe learnt of a media file.
struct InfosMedia {
  double duree = 0;       // seconds; 0 when the report gives none
  bool aVideo = false;    // a video stream, and the file is not a still image
  bool aAudio = false;
  int largeur = 0;        // displayed size, after rotation
  int hauteur = 0;
  double cadence = 0;     // frames per second
  bool estImage = false;  // a still image
  QStringList formatsPixels = {};  // each video stream's pixel format ("yuv420p", "rgba"), in the report's order

  bool operator==(const InfosMedia&) const = default;
};

// How long a probe may take before it is given up.
inline constexpr std::chrono::milliseconds kDelaiSondage{std::chrono::seconds(20)};

// Probes the file with FFmpeg's report on it. ErreurMontage "Fichier introuvable : <path>" when
// the file does not exist, or "Analyse trop longue : <path>" when FFmpeg outlives `limite`. A path
// that is not a regular file (a folder, a pipe) and an unreadable report give zeros.
QCoro::Task<InfosMedia> sonder(QString chemin, std::chrono::milliseconds limite = kDelaiSondage);

// Reads FFmpeg's report on one input. Only the report's own lines count, at the indentation FFmpeg
// gives them, so that a file's metadata (printed in the same report) cannot pass for its duration,
// its streams or its rotation. The path serves only to tell still images.
InfosMedia analyserSondage(const QString& rapport, const QString& chemin);
