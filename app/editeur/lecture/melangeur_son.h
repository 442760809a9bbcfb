#pragma once

// The preview's sound: one stream on the sound server, kept running while any clip's voice exists,
// into which a thread of its own mixes every voice that plays. A start is heard as soon as what the
// stream holds ahead has played, a few tens of milliseconds, whatever else plays; a clip reached
// at a cut follows the one before it with no gap, since both are mixed into one stream.

#include "voix_son.h"

#include <QString>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

// The sound clock: which frame of the mix's stream is heard now, as the server last told it,
// carried on by the monotonic clock. Any thread.
class HorlogeSon {
 public:
  void fixer(std::int64_t indice);
  std::optional<std::int64_t> indice() const;

 private:
  mutable std::mutex _verrou;
  std::int64_t _indice = -1;
  std::int64_t _quand = 0;
};

class MelangeurSon {
 public:
  static MelangeurSon& commun();

  MelangeurSon();
  ~MelangeurSon();
  MelangeurSon(const MelangeurSon&) = delete;
  MelangeurSon& operator=(const MelangeurSon&) = delete;

  // A voice that is mixed while it is held, its start marked in `depart`.
  void ajouter(const std::shared_ptr<VoixSon>& voix, std::shared_ptr<DepartVoix> depart);
  // A voice and its start, as the mixer's thread holds them for a turn.
  struct Tenue {
    std::shared_ptr<VoixSon> voix;
    std::shared_ptr<DepartVoix> depart;
  };
  // Seconds from a voice's start to its first sound heard, as the stream holds now; any thread.
  double avance() const { return _avance.load(std::memory_order_relaxed); }
  // The frame of the stream heard now, for VoixSon::position; none while no stream plays.
  std::optional<std::int64_t> entendue() const { return _horloge.indice(); }

 private:
  class Flux;

  void _boucle();
  // Mixer's thread: the voices still held; drops the others.
  std::vector<Tenue> _tenues();

  std::mutex _verrou;
  std::condition_variable _reveil;
  struct Inscrite {
    std::weak_ptr<VoixSon> voix;
    std::shared_ptr<DepartVoix> depart;
  };
  std::vector<Inscrite> _voix;
  bool _fin = false;
  std::atomic<double> _avance{0};
  HorlogeSon _horloge;
  std::thread _fil;
};
