#include "destinations.h"

#include <stdexcept>
#include <string>

DestinationsOrvane destinationsOrvane;

namespace {

// Copied before it runs: a destination installed anew meanwhile leaves this opening alone.
template <typename Ouverture, typename... Arguments>
QCoro::Task<> ouvrir(Ouverture ouverture, const char* ecran, Arguments... arguments) {
  if (!ouverture) throw std::runtime_error(std::string("no ") + ecran + " was given at start-up");
  // A named task: g++ 12 destroys temporaries of a co_await too early.
  QCoro::Task<> tache = ouverture(std::move(arguments)...);
  co_await std::move(tache);
}

}  // namespace

QCoro::Task<> DestinationsOrvane::montage(QWidget* depuis, QStringList videos,
                                          QHash<QString, QString> metadonnees) const {
  return ouvrir(_ouvertures.montage, "editor", depuis, std::move(videos), std::move(metadonnees));
}

QCoro::Task<> DestinationsOrvane::administration(QWidget* depuis) const {
  return ouvrir(_ouvertures.administration, "console", depuis);
}
