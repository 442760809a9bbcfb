#include "son_decode.h"

#include <media/media_decoder.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

constexpr std::int64_t kOctetsParTrame = SonDecode::kCanaux * sizeof(std::int16_t);
// Decoding from a new place starts this much before it: the decoder's first frame after a jump
// is not whole.
constexpr double kAvantRecherche = 0.1;
// Samples stamped this close to where the last ones ended follow them: stamps are rounded.
constexpr std::int64_t kTolerance = SonDecode::kFrequence / 200;
// A place this far past where decoding stands is reached by decoding on rather than by a jump.
constexpr std::int64_t kDecoderJusqua = 2 * SonDecode::kFrequence;

}  // namespace

SonDecode::SonDecode(const QString& chemin) {
  _fil = std::thread([this, chemin = chemin.toStdString()] { _decoder(chemin); });
}

SonDecode::~SonDecode() {
  {
    std::lock_guard garde(_verrou);
    _arret->store(true);
  }
  _reveil.notify_all();
  _fil.join();
}

std::optional<std::int64_t> SonDecode::longueur() const {
  std::lock_guard garde(_verrou);
  if (_longueur < 0) return std::nullopt;
  return _longueur;
}

bool SonDecode::finConnue() const {
  std::lock_guard garde(_verrou);
  return _finConnue;
}

void SonDecode::viser(std::int64_t trame, bool boucle) {
  {
    std::lock_guard garde(_verrou);
    if (trame == _visee && boucle == _boucle) return;
    _visee = std::max<std::int64_t>(trame, 0);
    _boucle = boucle;
  }
  _reveil.notify_all();
}

std::int64_t SonDecode::_blocsDuFichier() const {
  return _longueur > 0 ? (_longueur + kTramesParBloc - 1) / kTramesParBloc : 0;
}

bool SonDecode::_garde(std::int64_t bloc) const {
  const std::int64_t tour = _boucle ? _blocsDuFichier() : 0;
  for (std::int64_t k = -1; k <= kBlocsEnAvance; ++k) {
    std::int64_t b = _visee / kTramesParBloc + k;
    if (tour > 0) b = (b % tour + tour) % tour;
    if (b == bloc) return true;
  }
  return false;
}

std::optional<std::int64_t> SonDecode::_manquante() {
  std::erase_if(_blocs, [this](const auto& entree) { return !_garde(entree.first); });
  const std::int64_t tour = _boucle ? _blocsDuFichier() : 0;
  for (std::int64_t k = 0; k <= kBlocsEnAvance; ++k) {
    std::int64_t b = _visee / kTramesParBloc + k;
    if (tour > 0) b %= tour;
    const std::int64_t debut = b * kTramesParBloc;
    const std::int64_t taille = _finConnue ? std::min(kTramesParBloc, _longueur - debut) : kTramesParBloc;
    if (taille <= 0) break;
    const auto trouve = _blocs.find(b);
    const std::int64_t remplies = trouve == _blocs.end() ? 0 : trouve->second.remplies;
    // Blocks fill from their start: the one the place lies in too, a few milliseconds to decode.
    if (remplies < taille) return debut + remplies;
  }
  return std::nullopt;
}

void SonDecode::_ecrire(std::int64_t trame, const std::int16_t* echantillons, std::int64_t n) {
  std::int64_t fait = trame < 0 ? -trame : 0;
  while (fait < n) {
    const std::int64_t position = trame + fait;
    const std::int64_t b = position / kTramesParBloc;
    const std::int64_t dans = position - b * kTramesParBloc;
    const std::int64_t k = std::min(n - fait, kTramesParBloc - dans);
    if (_garde(b)) {
      Bloc& bloc = _blocs[b];
      if (!bloc.echantillons) bloc.echantillons = std::make_unique<std::int16_t[]>(kTramesParBloc * kCanaux);
      // Frames ahead of a gap in the block would not be read: only what follows on is written.
      if (dans <= bloc.remplies) {
        std::int16_t* vers = bloc.echantillons.get() + dans * kCanaux;
        if (echantillons != nullptr) std::memcpy(vers, echantillons + fait * kCanaux, k * kOctetsParTrame);
        else std::memset(vers, 0, k * kOctetsParTrame);
        bloc.remplies = std::max(bloc.remplies, dans + k);
      }
    }
    fait += k;
  }
}

void SonDecode::_decoder(const std::string& chemin) {
  int erreur = 0;
  auto decodeur = orvane::MediaDecoder::Open(chemin, false, _arret, &erreur);
  if (!decodeur || !decodeur->hasAudio()) {
    _etat.store(Etat::sansSon, std::memory_order_release);
    return;
  }
  if (decodeur->durationSeconds() > 0) {
    std::lock_guard garde(_verrou);
    _longueur = std::llround(decodeur->durationSeconds() * kFrequence);
  }
  _etat.store(Etat::pret, std::memory_order_release);
  std::vector<std::int16_t> echantillons;
  // Where the next samples decoded follow on; -1 right after a jump, or at the end of the file.
  std::int64_t suite = -1;
  std::int64_t cible = 0;
  // The place a jump heads for, until decoding reaches it: a seek lands at the key frame before,
  // seconds before it at times, and decoding goes on from there rather than jumping again.
  std::int64_t enRoute = -1;
  for (;;) {
    {
      std::unique_lock garde(_verrou);
      std::optional<std::int64_t> manquante;
      _reveil.wait(garde, [&] { return _arret->load() || (manquante = _manquante()).has_value(); });
      if (_arret->load()) return;
      const bool loin = *manquante > suite + kDecoderJusqua && *manquante != enRoute;
      if (suite < 0 || *manquante < suite || loin) {
        cible = enRoute = *manquante;
        suite = -1;
        garde.unlock();
        decodeur->Seek(std::max(0.0, static_cast<double>(cible) / kFrequence - kAvantRecherche));
      }
    }
    echantillons.clear();
    double secondes = 0;
    const auto pas = decodeur->NextAudio(echantillons, secondes);
    if (pas == orvane::MediaDecoder::Step::again) continue;
    std::lock_guard garde(_verrou);
    if (pas == orvane::MediaDecoder::Step::end) {
      // The sound ends here; a jump past it finds nothing more.
      const std::int64_t fin = suite >= 0 ? suite : cible;
      _longueur = _finConnue ? std::max(_longueur, fin) : fin;
      _finConnue = true;
      suite = -1;
      continue;
    }
    auto n = static_cast<std::int64_t>(echantillons.size()) / kCanaux;
    std::int64_t trame = std::llround(secondes * kFrequence);
    const std::int16_t* debut = echantillons.data();
    if (suite < 0) {
      // The first frame after a jump is not whole: decoded before the place, it only primes the
      // decoder, and is not written, lest it replace what the window holds there already.
      if (trame + n <= cible) {
        suite = trame + n;
        continue;
      }
      if (trame < cible) {
        debut += (cible - trame) * kCanaux;
        n -= cible - trame;
        trame = cible;
      }
      // Up to the first sound after a jump, or in a file whose sound starts late: silence.
      if (trame > cible) _ecrire(cible, nullptr, trame - cible);
    } else if (std::llabs(trame - suite) <= kTolerance) {
      trame = suite;
    } else if (trame > suite) {
      // A hole in the file's sound is heard as silence, and what follows at its own time.
      _ecrire(suite, nullptr, trame - suite);
    }
    _ecrire(trame, debut, n);
    suite = trame + n;
    if (suite >= enRoute) enRoute = -1;
    if (_finConnue && suite > _longueur) _longueur = suite;
  }
}

std::int64_t SonDecode::copier(std::int64_t depuis, std::int16_t* sortie, std::int64_t n) const {
  if (depuis < 0) return 0;
  std::lock_guard garde(_verrou);
  std::int64_t lues = 0;
  while (lues < n) {
    const std::int64_t position = depuis + lues;
    const auto trouve = _blocs.find(position / kTramesParBloc);
    if (trouve == _blocs.end()) break;
    const std::int64_t dans = position % kTramesParBloc;
    const std::int64_t k = std::min(n - lues, trouve->second.remplies - dans);
    if (k <= 0) break;
    std::memcpy(sortie + lues * kCanaux, trouve->second.echantillons.get() + dans * kCanaux, k * kOctetsParTrame);
    lues += k;
  }
  return lues;
}
