/*
 * Builds identifiers from a clock reading and one shared atomic counter.
 */
#include "identifiants.h"

#include <atomic>
#include <chrono>

namespace {
std::atomic<qulonglong> compteur{0};
}

QString nouvelId(const QString& prefixe) {
  const auto micro = std::chrono::duration_cast<std::chrono::microseconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
  // fetch_add returns the old value, so 0 gives 1; concurrent calls get distinct numbers.
  const qulonglong numero = compteur.fetch_add(1) + 1;
  return prefixe + QString::number(qulonglong(micro), 36) + QString::number(numero, 36);
}
