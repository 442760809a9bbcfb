#pragma once

// One clip's sound in the preview's mix: a place in a decoded sound, played at a rate and a volume.
// Told what to do from the window's thread; mixed on the mixer's thread.

#include "depart_voix.h"
#include "son_decode.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>

// The voices' clock, on which the mix stamps when its frames are heard: the monotonic clock, in
// nanoseconds.
inline std::int64_t nanosecondes(std::chrono::steady_clock::time_point t = std::chrono::steady_clock::now()) {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
}

class VoixSon {
 public:
  explicit VoixSon(std::shared_ptr<SonDecode> son);

  void placer(double secondes);
  // Starts; its start instants are the synchro's (SynchroLecture::lancer), set before this.
  void lire();
  // Goes back to what the stream plays at `indice` (none: no stream, so nothing was heard), so that
  // a start after it goes on from there.
  void pause(std::optional<std::int64_t> indice);
  void fixerVolume(double volume);
  void fixerVitesse(double vitesse);
  void fixerBoucle(bool boucle);
  // Seconds in the file where it falls silent, as at the file's end; none: the file's end. The mix
  // runs ahead of what is heard, so a clip's sound stops at its cut only by knowing it.
  void fixerFin(std::optional<double> secondes);

  // Started and not paused since, though its sound may have ended.
  bool enLecture() const;
  // Playing, with a sound that will be heard: not at its end, nor without a sound or an output.
  bool attendUnSon() const;
  // Where the voice stands: seconds in the file of the frame the stream plays at `indice` (the
  // mix's count of frames, as the server tells it has played them); none before the start is heard
  // or when not playing.
  std::optional<double> position(std::int64_t indice) const;
  // Playing, what is mixed next is placed so that `secondes` is heard at `indice`, and false
  // while the last such move is not heard yet.
  bool recaler(double secondes, std::int64_t indice);
  SonDecode::Etat etatSon() const { return _son->etat(); }
  bool sansSon() const { return etatSon() == SonDecode::Etat::sansSon; }

  // Mixer's thread: adds `n` frames of interleaved stereo to `sortie`, the first of them heard at
  // `entenduNs` on the monotonic clock and frame `indice` of the stream; `depart` is this voice's
  // start, which the first frame mixed of it marks as heard.
  void mixer(DepartVoix& depart, float* sortie, int n, std::int64_t entenduNs, std::int64_t indice = 0);
  // The stream dropped what it held and counts on from `indice`: what was mixed is not heard.
  void oublier(std::int64_t indice);
  // The output is gone: every start counts as heard.
  void sansSortie();
  // The output played `secondes` of silence in its place: a voice heard already moves on by as
  // much, so as to keep to the clock.
  void sauter(double secondes, const DepartVoix& depart);

 private:
  // Frames in the file of what the stream plays at `indice`, lock held; none before the first mix.
  std::optional<double> _trameA(std::int64_t indice) const;

  std::shared_ptr<SonDecode> _son;
  mutable std::mutex _verrou;
  double _position = 0;  // frames, where the next mix reads
  double _vitesse = 1;
  float _volume = 1;
  float _volumeMixe = 1;  // where the last frame mixed stood on its way to `_volume`
  bool _boucle = false;
  std::optional<double> _fin;  // frames
  bool _joue = false;
  bool _auBout = false;
  bool _sansSortie = false;
  // What each mix put in the stream: from which of its frames, from where in the file.
  struct Repere {
    std::int64_t indice;
    int trames;
    double position;  // frames in the file
    double vitesse;
  };
  std::deque<Repere> _reperes;
  std::int64_t _recaleA = 0;  // the stream's frame from which the last move is heard
};
