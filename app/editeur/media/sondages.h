#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <optional>

#include "sondage.h"

// Probe results for the whole run, by path as the caller spells it.
class Sondages {
 public:
  // The known result, or a probe of the file; a failed probe raises its ErreurMontage and is not kept.
  static QCoro::Task<InfosMedia> lire(QString chemin);
  static std::optional<InfosMedia> connu(const QString& chemin);
};
