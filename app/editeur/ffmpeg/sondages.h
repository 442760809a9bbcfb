#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <optional>

#include "sondage.h"

// Probe results for the whole run, by path as the caller spells it, each kept while its file keeps
// the size and time of change it had when probed: a file replaced under the same name is probed again.
class Sondages {
 public:
  // The known result, or a probe of the file; a failed probe raises its ErreurMontage and is not kept.
  static QCoro::Task<InfosMedia> lire(QString chemin);
  // The known result of the file as it now stands, without probing.
  static std::optional<InfosMedia> connu(const QString& chemin);
};
