#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <chrono>
#include <functional>
#include <optional>

class ApiOrvane;

// What a publication sends: the installer's path (only its file name goes out) and its description.
struct DemandePublication {
  QString chemin;
  QString plateforme;  // "windows", "macos", "android" or "linux"
  QString version;     // trimmed
  qint64 build = 0;
  QString notes;  // trimmed
};

// How a publication reports and is steered.
struct SuiviPublication {
  // Each step: the sent fraction and the status line.
  std::function<void(double progression, QString statut)> etape;
  // Read before each chunk.
  std::function<bool()> annule;
  // The wait before resending a chunk; QCoro::sleepFor when empty.
  std::function<QCoro::Task<>(std::chrono::milliseconds)> patienter;
};

inline constexpr qint64 kTailleMorceau = 4 * 1024 * 1024;

// Publishes an installer: its SHA-256 first, then "version_debut", the file in chunks of 4 MiB
// through "version_morceau" (a chunk cut by the network is resent after 2 s, then 4 s), then
// "version_fin". The file stays open throughout; if it changes meanwhile the publication stops before
// "version_fin". Fails with ErreurOrvane.
QCoro::Task<> publierVersion(ApiOrvane& api, DemandePublication demande, SuiviPublication suivi);
