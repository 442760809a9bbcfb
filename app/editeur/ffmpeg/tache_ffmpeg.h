#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class QProcess;

// The partial file a render writes before it is complete: the output's extension, when it has one,
// replaced by ".partiel.mp4" ("/v/film.mp4" gives "/v/film.partiel.mp4").
QString sortiePartielle(const QString& sortie);

// The seconds of a progress line "out_time_us=" or "out_time_ms=" (both in microseconds); none for
// any other line or a value that is not a whole number of 0 or more.
std::optional<double> tempsDeProgression(const QString& ligne);

// The French sentence for a render that failed with this error output.
QString expliquerEchec(const QString& erreurs);

// One cancellable render. The caller keeps it for as long as `executer` runs; once cancelled it stays
// cancelled, so a new render needs a new task.
class TacheFfmpeg {
 public:
  using RappelTemps = std::function<void(double secondes)>;

  TacheFfmpeg() = default;
  TacheFfmpeg(const TacheFfmpeg&) = delete;
  TacheFfmpeg& operator=(const TacheFfmpeg&) = delete;

  // Runs FFmpeg with `arguments`, whose last element equal to `sortie` is redirected to the partial
  // file; `temps` hears the output time reached. The finished file replaces `sortie` only when it is
  // complete. Throws RenduAnnule or ErreurMontage.
  QCoro::Task<void> executer(QStringList arguments, QString sortie, RappelTemps temps = {});
  // Also before the start.
  void annuler();

  QProcess* processus = nullptr;  // the running FFmpeg, while one runs
  bool annulee = false;
};
