#include "sondages.h"

#include <QDateTime>
#include <QFileInfo>
#include <QHash>
#include <utility>

namespace {

using Empreinte = std::pair<qint64, qint64>;  // size, time of change in milliseconds

Empreinte empreinte(const QString& chemin) {
  const QFileInfo info(chemin);
  return {info.size(), info.lastModified().toMSecsSinceEpoch()};
}

struct Resultat {
  Empreinte fichier;
  InfosMedia infos;
};

QHash<QString, Resultat>& cache() {
  static QHash<QString, Resultat> resultats;
  return resultats;
}

}  // namespace

QCoro::Task<InfosMedia> Sondages::lire(QString chemin) {
  if (auto infos = connu(chemin)) co_return *std::move(infos);
  // Taken before the probe: a file that changes while it is read is probed again next time.
  const Empreinte fichier = empreinte(chemin);
  InfosMedia infos = co_await sonder(chemin);
  cache().insert(chemin, Resultat{fichier, infos});
  co_return infos;
}

std::optional<InfosMedia> Sondages::connu(const QString& chemin) {
  const auto trouve = cache().constFind(chemin);
  if (trouve == cache().constEnd() || trouve->fichier != empreinte(chemin)) return std::nullopt;
  return trouve->infos;
}
