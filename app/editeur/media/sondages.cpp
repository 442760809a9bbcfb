/*
 * Answers from one process-wide hash, which gains a path only once its probe has succeeded.
 */
#include "sondages.h"

#include <QHash>

namespace {

QHash<QString, InfosMedia>& cache() {
  static QHash<QString, InfosMedia> resultats;
  return resultats;
}

}  // namespace

// The path is taken by value because the coroutine still needs it after the suspension.
QCoro::Task<InfosMedia> Sondages::lire(QString chemin) {
  if (const auto trouve = cache().constFind(chemin); trouve != cache().constEnd()) co_return *trouve;
  const InfosMedia infos = co_await sonder(chemin);
  cache().insert(chemin, infos);
  co_return infos;
}

std::optional<InfosMedia> Sondages::connu(const QString& chemin) {
  if (const auto trouve = cache().constFind(chemin); trouve != cache().constEnd()) return *trouve;
  return std::nullopt;
}
