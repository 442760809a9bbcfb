#include "synchro_lecture.h"

#include "melangeur_son.h"

#include <atomic>
#include <cmath>

namespace {

// What a start takes until one was measured.
constexpr double kDelaiImageInitial = 0.03;
std::atomic<double> delaiImageMesure{kDelaiImageInitial};

}  // namespace

std::optional<double> SynchroLecture::sonEntendu(const VoixSon& voix) {
  const auto indice = MelangeurSon::commun().entendue();
  return indice ? voix.position(*indice) : std::nullopt;
}

void SynchroLecture::recaler(VoixSon& voix, double secondes) {
  if (const auto indice = MelangeurSon::commun().entendue()) voix.recaler(secondes, *indice);
}

void SynchroLecture::arreter(VoixSon& voix) { voix.pause(MelangeurSon::commun().entendue()); }

std::int64_t SynchroLecture::departSon(double delaiImage) { return nanosecondes() + std::llround(delaiImage * 1e9); }

std::optional<std::int64_t> SynchroLecture::departImage(const VoixSon& voix, double delaiImage) {
  const auto entendue = voix.entendueA();
  return entendue ? std::optional(*entendue - std::llround(delaiImage * 1e9)) : std::nullopt;
}

double SynchroLecture::delaiImage() { return delaiImageMesure.load(); }

void SynchroLecture::noterDelaiImage(double secondes) { delaiImageMesure = secondes; }

bool SynchroLecture::sonLoinDeLImage(std::optional<double> son, double image) {
  return son && std::abs(*son - image) > kEcartSonImageMax;
}

bool SynchroLecture::sonLoinDeLaTete(std::optional<double> son, double tete, std::optional<double> tour) {
  if (!son) return false;
  double ecart = std::abs(*son - tete);
  if (tour && *tour > 0) {
    ecart = std::fmod(ecart, *tour);
    ecart = std::min(ecart, *tour - ecart);
  }
  return ecart > kDeriveMax;
}

bool SynchroLecture::imageLoinDeLaTete(double image, double tete) { return std::abs(image - tete) > kDeriveMax; }

bool SynchroLecture::imagePasEnPlace(double image, double place) { return std::abs(image - place) > kToleranceArret; }
