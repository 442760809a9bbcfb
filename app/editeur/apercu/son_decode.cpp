/*
 * Each file is decoded by its own thread into one-second blocks, and the count of finished frames
 * is published after each write, which lets readers copy the beginning while the rest arrives. A
 * registry gives everyone asking for a path the same object, and keeps recently requested ones
 * alive within a memory budget. Destroying a sound stops its decoding and waits for the thread.
 */
#include "son_decode.h"

#include "media_decoder.h"

#include <QHash>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>

namespace {

// Files let go lately stay decoded while they take no more than this, so that a clip leaving the
// window around the playhead and coming back is heard at once.
constexpr std::int64_t kOctetsRecents = 256LL << 20;
// Four bytes a frame, so the 256 MiB budget holds about 23 minutes of sound.
constexpr std::int64_t kOctetsParTrame = SonDecode::kCanaux * sizeof(std::int16_t);

class Registre {
 public:
  static Registre& instance() {
    static Registre registre;
    return registre;
  }

  std::shared_ptr<SonDecode> obtenir(const QString& chemin) {
    std::lock_guard garde(_verrou);
    std::shared_ptr<SonDecode> son = _sons.value(chemin).lock();
    // Null for an unknown path as well as for a sound whose last holder has gone; the insertion
    // then replaces the expired entry.
    if (!son) {
      son = std::make_shared<SonDecode>(chemin);
      _sons.insert(chemin, son);
    }
    _garder(son);
    return son;
  }

 private:
  void _garder(const std::shared_ptr<SonDecode>& son) {
    std::erase(_recents, son);
    _recents.push_front(son);
    // Sizes grow while decoding: what is known now decides.
    std::int64_t octets = 0;
    for (auto it = _recents.begin(); it != _recents.end(); ++it) {
      octets += (*it)->trames() * kOctetsParTrame;
      // The sound just asked for stays even when it exceeds the budget alone. Dropping the older
      // ones only gives up this reference: those held elsewhere live on and can still be shared
      // through the map.
      if (octets > kOctetsRecents && it != _recents.begin()) {
        _recents.erase(it, _recents.end());
        break;
      }
    }
    for (auto it = _sons.begin(); it != _sons.end();) {
      it = it->expired() ? _sons.erase(it) : std::next(it);
    }
  }

  std::mutex _verrou;
  QHash<QString, std::weak_ptr<SonDecode>> _sons;
  std::deque<std::shared_ptr<SonDecode>> _recents;
};

}  // namespace

std::shared_ptr<SonDecode> SonDecode::de(const QString& chemin) { return Registre::instance().obtenir(chemin); }

SonDecode::SonDecode(const QString& chemin) {
  _fil = std::thread([this, chemin = chemin.toStdString()] { _decoder(chemin); });
}

SonDecode::~SonDecode() {
  // Set before joining, otherwise the join would last until the whole file is decoded.
  _arret->store(true);
  _fil.join();
}

void SonDecode::_decoder(const std::string& chemin) {
  int erreur = 0;
  auto decodeur = orvane::MediaDecoder::Open(chemin, false, _arret, &erreur);
  if (!decodeur || !decodeur->hasAudio()) {
    _etat.store(Etat::sansSon, std::memory_order_release);
    return;
  }
  _etat.store(Etat::decodage, std::memory_order_release);
  std::vector<std::int16_t> echantillons;
  double secondes = 0;
  bool premier = true;
  while (!_arret->load()) {
    echantillons.clear();
    const auto pas = decodeur->NextAudio(echantillons, secondes);
    if (pas == orvane::MediaDecoder::Step::end) break;
    // Only for the first piece: a start at 0.5 s puts 24,000 silent frames in front. Later pieces
    // are appended end to end.
    if (premier && secondes > 0) {
      // A file whose sound starts late is silent until then, so that places stay the file's own.
      _ajouter(nullptr, std::llround(secondes * kFrequence));
    }
    premier = false;
    _ajouter(echantillons.data(), static_cast<std::int64_t>(echantillons.size()) / kCanaux);
  }
  _etat.store(Etat::fini, std::memory_order_release);
}

void SonDecode::_ajouter(const std::int16_t* echantillons, std::int64_t n) {
  std::int64_t fait = 0;
  // Relaxed is enough here, as the decoding thread is the only one to write this count.
  std::int64_t total = _trames.load(std::memory_order_relaxed);
  while (fait < n) {
    const std::int64_t dans = total % kTramesParBloc;
    std::int16_t* bloc = nullptr;
    {
      // Adding a block may move the vector's array while a reader looks one up. The samples
      // themselves are written outside the lock, beyond the published count.
      std::lock_guard garde(_verrou);
      if (dans == 0) _blocs.push_back(std::make_unique<std::int16_t[]>(kTramesParBloc * kCanaux));
      bloc = _blocs.back().get();
    }
    // With 47,000 frames present and 3,000 to add, 1,000 complete the current block and 2,000 open
    // the next.
    const std::int64_t k = std::min(n - fait, kTramesParBloc - dans);
    std::int16_t* vers = bloc + dans * kCanaux;
    if (echantillons != nullptr) std::memcpy(vers, echantillons + fait * kCanaux, k * kOctetsParTrame);
    else std::memset(vers, 0, k * kOctetsParTrame);
    fait += k;
    total += k;
    // Published only once written: readers never see a frame still being filled.
    _trames.store(total, std::memory_order_release);
  }
}

std::int64_t SonDecode::copier(std::int64_t depuis, std::int16_t* sortie, std::int64_t n) const {
  // With 50,000 frames ready, asking for 4,000 from 47,500 copies 500 from the first block and
  // 2,000 from the second, and answers 2,500. The rest of the output is left untouched.
  const std::int64_t fin = std::min(depuis + n, trames());
  if (depuis < 0 || depuis >= fin) return 0;
  std::int64_t position = depuis;
  std::lock_guard garde(_verrou);
  while (position < fin) {
    const std::int64_t dans = position % kTramesParBloc;
    const std::int64_t k = std::min(fin - position, kTramesParBloc - dans);
    const std::int16_t* bloc = _blocs[static_cast<std::size_t>(position / kTramesParBloc)].get();
    std::memcpy(sortie + (position - depuis) * kCanaux, bloc + dans * kCanaux, k * kOctetsParTrame);
    position += k;
  }
  return fin - depuis;
}
