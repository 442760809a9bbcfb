#include "voix_son.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace {

constexpr double kTramesParNs = SonDecode::kFrequence / 1e9;
constexpr int kCanaux = SonDecode::kCanaux;
// A start or a change of volume moves by at most this much a frame: no click, and only the first
// 2 ms of a start are faded however long the mix that carries it (a sink just woken takes 60 ms).
constexpr float kPasVolume = 1.0F / (SonDecode::kFrequence / 500);

// Frames `premiere` to `premiere + n` of `son` into `fenetre`, wrapped at `tour` frames when it is
// positive; answers how many could be read from the first on.
std::int64_t lireFenetre(const SonDecode& son, std::int64_t premiere, std::int64_t n, std::int64_t tour,
                         std::vector<std::int16_t>& fenetre) {
  fenetre.assign(static_cast<std::size_t>(n * kCanaux), 0);
  if (tour <= 0) return son.copier(premiere, fenetre.data(), n);
  std::int64_t lues = 0;
  while (lues < n) {
    const std::int64_t depuis = (premiere + lues) % tour;
    const std::int64_t k = son.copier(depuis, fenetre.data() + lues * kCanaux, std::min(n - lues, tour - depuis));
    if (k <= 0) break;
    lues += k;
  }
  return lues;
}

}  // namespace

VoixSon::VoixSon(std::shared_ptr<SonDecode> son) : _son(std::move(son)) {}

void VoixSon::placer(double secondes) {
  std::lock_guard garde(_verrou);
  _position = std::max(secondes, 0.0) * SonDecode::kFrequence;
  _auBout = false;
  // Decoded from there before it is read.
  _son->viser(static_cast<std::int64_t>(_position), _boucle);
}

void VoixSon::lire() {
  std::lock_guard garde(_verrou);
  if (_joue) return;
  _joue = true;
  _auBout = false;
  _reperes.clear();
  _volumeMixe = 0;  // every start fades in, never a click
}

void VoixSon::pause(std::optional<std::int64_t> indice) {
  std::lock_guard garde(_verrou);
  if (!_joue) return;
  // Without a stream nothing was heard: back to where the start was placed.
  if (const auto ici = _trameA(indice.value_or(std::numeric_limits<std::int64_t>::min()))) _position = *ici;
  _joue = false;
}

void VoixSon::fixerVolume(double volume) {
  std::lock_guard garde(_verrou);
  _volume = static_cast<float>(std::clamp(volume, 0.0, 1.0));
}

void VoixSon::fixerVitesse(double vitesse) {
  std::lock_guard garde(_verrou);
  if (std::isfinite(vitesse) && vitesse > 0) _vitesse = vitesse;
}

void VoixSon::fixerBoucle(bool boucle) {
  std::lock_guard garde(_verrou);
  _boucle = boucle;
}

void VoixSon::fixerFin(std::optional<double> secondes) {
  std::lock_guard garde(_verrou);
  _fin = secondes ? std::optional(std::max(*secondes, 0.0) * SonDecode::kFrequence) : std::nullopt;
  if (!_fin || _position < *_fin) _auBout = false;
}

void VoixSon::sansSortie() {
  std::lock_guard garde(_verrou);
  _sansSortie = true;
}

void VoixSon::sauter(double secondes, const DepartVoix& depart) {
  std::lock_guard garde(_verrou);
  if (_joue && depart.entendueNs >= 0) _position += secondes * SonDecode::kFrequence * _vitesse;
}

std::optional<double> VoixSon::position(std::int64_t indice) const {
  std::lock_guard garde(_verrou);
  if (!_joue || _reperes.empty() || indice < _reperes.front().indice) return std::nullopt;
  return *_trameA(indice) / SonDecode::kFrequence;
}

std::optional<double> VoixSon::_trameA(std::int64_t indice) const {
  if (_reperes.empty()) return std::nullopt;
  if (indice < _reperes.front().indice) return _reperes.front().position;
  const auto apres = std::upper_bound(_reperes.begin(), _reperes.end(), indice,
                                      [](std::int64_t i, const Repere& r) { return i < r.indice; });
  const Repere& r = *std::prev(apres);
  // Past the last mix (nothing was readable), the voice stands where it stopped.
  const auto dans = static_cast<double>(std::min<std::int64_t>(indice - r.indice, r.trames));
  return r.position + dans * r.vitesse;
}

bool VoixSon::recaler(double secondes, std::int64_t indice) {
  std::lock_guard garde(_verrou);
  if (!_joue || indice < _recaleA) return false;
  const std::int64_t suivante = _reperes.empty() ? indice : _reperes.back().indice + _reperes.back().trames;
  _position = std::max(0.0, secondes * SonDecode::kFrequence +
                                static_cast<double>(std::max<std::int64_t>(suivante - indice, 0)) * _vitesse);
  _recaleA = suivante;
  _auBout = false;
  _son->viser(static_cast<std::int64_t>(_position), _boucle);
  return true;
}

void VoixSon::oublier(std::int64_t indice) {
  std::lock_guard garde(_verrou);
  std::erase_if(_reperes, [indice](const Repere& r) { return r.indice >= indice; });
  if (!_reperes.empty()) {
    Repere& r = _reperes.back();
    r.trames = static_cast<int>(std::min<std::int64_t>(r.trames, indice - r.indice));
  }
  _recaleA = std::min(_recaleA, indice);
}

bool VoixSon::enLecture() const {
  std::lock_guard garde(_verrou);
  return _joue;
}

bool VoixSon::attendUnSon() const {
  std::lock_guard garde(_verrou);
  return !_sansSortie && _joue && !_auBout && _son->etat() != SonDecode::Etat::sansSon;
}

void VoixSon::mixer(DepartVoix& depart, float* sortie, int n, std::int64_t entenduNs, std::int64_t indice) {
  std::lock_guard garde(_verrou);
  if (!_joue || _auBout || n <= 0) return;
  const bool entendue = depart.entendueNs >= 0;
  const std::int64_t pasAvantNs = depart.pasAvantNs;
  if (!entendue && entenduNs < pasAvantNs) {
    // Its start is heard from then on: the frames before stay silent.
    const auto avant = static_cast<std::int64_t>(std::ceil((pasAvantNs - entenduNs) * kTramesParNs));
    if (avant >= n) return;
    sortie += avant * kCanaux;
    n -= static_cast<int>(avant);
    indice += avant;
    entenduNs += static_cast<std::int64_t>(avant / kTramesParNs);
  }
  if (_son->etat() != SonDecode::Etat::pret) {
    if (_son->etat() == SonDecode::Etat::sansSon) _auBout = true;
    return;
  }
  const std::optional<std::int64_t> longueur = _son->longueur();
  const std::int64_t tour = _boucle && longueur ? *longueur : 0;
  if (tour > 0) _position = std::fmod(_position, static_cast<double>(tour));
  // Each output frame lies between two frames of the file, read once for the whole mix.
  const auto premiere = static_cast<std::int64_t>(std::floor(_position));
  const std::int64_t etendue = static_cast<std::int64_t>(std::ceil(_vitesse * n)) + 2;
  _son->viser(premiere, tour > 0);
  thread_local std::vector<std::int16_t> fenetre;
  const std::int64_t lues = lireFenetre(*_son, premiere, etendue, tour, fenetre);
  // Frames past what is decoded wait for it; past the end of the file's sound, there is none.
  const bool finDuFichier = tour == 0 && _son->finConnue() && longueur && premiere + lues >= *longueur;
  const std::int64_t utiles = finDuFichier ? etendue : lues;
  const double limite = _fin && tour == 0 ? *_fin : std::numeric_limits<double>::infinity();
  int m = 0;
  while (m < n && static_cast<std::int64_t>(std::floor(_position - premiere + _vitesse * m)) + 1 < utiles &&
         _position + _vitesse * m < limite) {
    ++m;
  }
  if (m == 0) {
    if (finDuFichier || _position >= limite) _auBout = true;
    return;
  }
  for (int k = 0; k < m; ++k) {
    const double p = _position - premiere + _vitesse * k;
    const auto i = static_cast<std::size_t>(p);
    const auto f = static_cast<float>(p - static_cast<double>(i));
    _volumeMixe += std::clamp(_volume - _volumeMixe, -kPasVolume, kPasVolume);
    const float g = _volumeMixe / 32768.0F;
    for (int c = 0; c < kCanaux; ++c) {
      const float a = fenetre[i * kCanaux + c];
      const float b = fenetre[(i + 1) * kCanaux + c];
      sortie[k * kCanaux + c] += (a + (b - a) * f) * g;
    }
  }
  _reperes.push_back({indice, m, _position, _vitesse});
  // A second and more of mixes: what is heard lies among the last ones.
  while (_reperes.size() > 400) _reperes.pop_front();
  _position += _vitesse * m;
  if (!entendue) depart.entendueNs = entenduNs;
  if (finDuFichier && _position >= static_cast<double>(*longueur)) _auBout = true;
}
