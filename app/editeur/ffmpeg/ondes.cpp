/*
 * Serves waveform peaks from memory, and queues one job per source the first time they are asked
 * for. The job reads the peaks from the disk cache when they are there; otherwise it streams
 * FFmpeg's raw samples through a ReducteurOndes, then stores the result in memory and on disk. The
 * revision moves once the peaks are in memory, so that a view asking again finds them.
 */
#include "ondes.h"

#include <QFile>
#include <QSaveFile>

#include "dossiers_montage.h"
#include "ffmpeg.h"
#include "file_travaux.h"
#include "processus_ffmpeg.h"
#include "reducteur_ondes.h"

QStringList argumentsOndes(const QStringList& entree) {
  return QStringList{QStringLiteral("-hide_banner"), QStringLiteral("-nostdin"), QStringLiteral("-loglevel"),
                     QStringLiteral("error")} +
         entree +
         QStringList{QStringLiteral("-vn"), QStringLiteral("-ac"), QStringLiteral("1"), QStringLiteral("-ar"),
                     QStringLiteral("8000"), QStringLiteral("-f"), QStringLiteral("s16le"), QStringLiteral("-")};
}

Ondes& Ondes::instance() {
  static Ondes ondes(FileTravaux::commune());
  return ondes;
}

Ondes::Ondes(FileTravaux& file, QObject* parent) : QObject(parent), _file(file) {}

// An empty list is a found answer, distinct from none, so a silent source is not asked for again.
std::optional<QByteArray> Ondes::de(const QString& source) {
  if (const auto trouve = _pics.constFind(source); trouve != _pics.constEnd()) return *trouve;
  // The source stays in this set even when its job gives nothing, so repaints do not queue it
  // again.
  if (!_demandes.contains(source)) {
    _demandes.insert(source);
    _file.ajouter([this, source] { return _fabriquer(source); });
  }
  return std::nullopt;
}

void Ondes::_avancer() {
  ++_revision;
  emit revisionChangee(_revision);
}

QCoro::Task<void> Ondes::_fabriquer(QString source) {
  const QString relatif = QStringLiteral("cache/ondes");
  const QString dossier = co_await DossiersMontage::sous(relatif);
  const QString chemin = dossier + QLatin1Char('/') + DossiersMontage::empreinte(source) + QStringLiteral(".bin");
  // Tried before looking for FFmpeg or the source: cached peaks need neither.
  if (QFile deja(chemin); deja.open(QIODevice::ReadOnly)) {
    _pics.insert(source, deja.readAll());
    _avancer();
    co_return;
  }
  const std::optional<QString> programme = Ffmpeg::localiser();
  const std::optional<QStringList> entree = Ffmpeg::entree(source);
  if (!programme || !entree) co_return;

  ReducteurOndes reducteur;
  ExecutionProcessus execution;
  execution.programme = *programme;
  execution.arguments = argumentsOndes(*entree);
  // The reference holds because `reducteur` lives in the coroutine's frame, which outlasts the
  // awaited run.
  execution.surSortie = [&reducteur](const QByteArray& morceau) { reducteur.ajouter(morceau); };
  execution.silenceMax = delais.silenceMax;
  const IssueProcessus issue = co_await executerProcessus(std::move(execution));
  // Half a waveform kept on disk would stand for the whole sound in every later run.
  if (!issue.demarre || issue.coupe) co_return;
  _pics.insert(source, reducteur.pics());
  // Written beside and renamed over, so that no run ever reads half a file.
  QSaveFile fichier(chemin);
  // After a failed open or a short write nothing is committed: the file at `chemin` stays as it
  // was, and the peaks still serve from memory.
  if (fichier.open(QIODevice::WriteOnly) && fichier.write(reducteur.pics()) == reducteur.pics().size()) {
    fichier.commit();
  }
  _avancer();
}
