/*
 * Finds the sources that cannot be read as far as their probe announced. sourcesCourtes takes each
 * distinct video or sound file of the project in turn, compares its probed duration with the time
 * dureeLisible reaches by having FFmpeg read the file, and words a message when the gap exceeds
 * the tolerance. A file that cannot be probed or measured is passed over without a message.
 */
#include "longueurs_sources.h"

#include <QLocale>

#include <algorithm>

#include <app/editeur/ffmpeg/erreur_montage.h>
#include <app/editeur/ffmpeg/ffmpeg.h>
#include <app/editeur/ffmpeg/processus_ffmpeg.h>
#include <app/editeur/ffmpeg/sondages.h>
#include <app/editeur/ffmpeg/tache_ffmpeg.h>

namespace {

// Less than this short of its probe is the rounding of the last packets, not a cut file.
constexpr double kEcartTolere = 0.25;

}  // namespace

QCoro::Task<std::optional<double>> dureeLisible(QString chemin, bool video) {
  const std::optional<QStringList> entree = Ffmpeg::entree(chemin);
  if (!entree) co_return std::nullopt;
  QByteArray sortie;
  ExecutionProcessus execution;
  execution.programme = Ffmpeg::exiger();
  // Packets copied to nowhere: the whole file is read, nothing is decoded.
  execution.arguments = QStringList{QStringLiteral("-hide_banner"), QStringLiteral("-nostdin"),
                                    QStringLiteral("-nostats"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                                    QStringLiteral("-progress"), QStringLiteral("pipe:1")} +
                        *entree +
                        QStringList{QStringLiteral("-map"), video ? QStringLiteral("0:v:0") : QStringLiteral("0:a:0"),
                                    QStringLiteral("-c"), QStringLiteral("copy"), QStringLiteral("-f"),
                                    QStringLiteral("null"), QStringLiteral("-")};
  // The output arrives in pieces that may end in the middle of a line, so it is gathered whole and
  // split only after the process ends. `sortie` lives in the coroutine's frame and therefore
  // outlasts the await that fills it.
  execution.surSortie = [&sortie](const QByteArray& morceau) { sortie += morceau; };
  const IssueProcessus issue = co_await executerProcessus(std::move(execution));
  if (!issue.demarre) co_return std::nullopt;
  std::optional<double> lisible;
  for (const QString& ligne : QString::fromUtf8(sortie).split(QLatin1Char('\n'))) {
    // Progress is reported repeatedly, and the furthest time is the one kept. With no time
    // reported at all the result stays empty, which differs from a readable length of 0.
    if (const auto t = tempsDeProgression(ligne)) lisible = std::max(lisible.value_or(0), *t);
  }
  co_return lisible;
}

QString messageSourceCourte(const QString& chemin, double lisible) {
  return chemin + QStringLiteral(" est plus courte que prévu : ") + QLocale(QLocale::French).toString(lisible, 'f', 1) +
         QStringLiteral(" s lisibles");
}

// The project is held by reference across the awaits, so the caller must keep it alive and
// unchanged until the task ends.
QCoro::Task<QStringList> sourcesCourtes(const Projet& projet) {
  QStringList vues;
  QStringList messages;
  for (const Element* e : projet.tousLesElements()) {
    if ((e->type != TypeElement::video && e->type != TypeElement::audio) || !e->source || vues.contains(*e->source)) {
      continue;
    }
    const QString chemin = *e->source;
    // Noted before the probe, so that a file that fails is not tried again for its next clip.
    vues << chemin;
    InfosMedia infos;
    try {
      infos = co_await Sondages::lire(chemin);
    } catch (const ErreurMontage&) {
      continue;  // the render read it all the same; nothing to compare with
    }
    // A file no longer than the tolerance could never fall short by more than it; the negated
    // comparison also turns away a duration that is not a number.
    if (!(infos.duree > kEcartTolere) || !(infos.aVideo || infos.aAudio)) continue;
    const std::optional<double> lisible = co_await dureeLisible(chemin, infos.aVideo);
    // For a probed 10 s, 9.7 s readable gives a message and 9.75 s does not.
    if (lisible && *lisible < infos.duree - kEcartTolere) messages << messageSourceCourte(chemin, *lisible);
  }
  co_return messages;
}
