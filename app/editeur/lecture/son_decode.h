#pragma once

// A file's sound decoded around the place a voice reads, as interleaved 16-bit stereo at 48 kHz,
// on a thread of its own: a few seconds behind and ahead of that place are kept, whatever the
// file's length, and a place far from them is decoded from there, not from the file's start.
// Samples lie where their time stamps put them: a hole in the file's sound is silence.

#include <QString>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

class SonDecode {
 public:
  static constexpr int kFrequence = 48000;
  static constexpr int kCanaux = 2;
  // Frames in one block of the window; the window keeps one block behind the place read and
  // this many ahead of it.
  static constexpr std::int64_t kTramesParBloc = kFrequence;
  static constexpr std::int64_t kBlocsEnAvance = 4;

  enum class Etat { ouverture, pret, sansSon };

  explicit SonDecode(const QString& chemin);
  ~SonDecode();
  SonDecode(const SonDecode&) = delete;
  SonDecode& operator=(const SonDecode&) = delete;

  // Any thread.
  Etat etat() const { return _etat.load(std::memory_order_acquire); }
  // Frames from the start of the file to the end of its sound: as the file tells until its end
  // was decoded, exactly after; none while unknown.
  std::optional<std::int64_t> longueur() const;
  // The end of the sound has been decoded: nothing lies past longueur().
  bool finConnue() const;
  // The place read now, in frames: the window follows it; `boucle`, it wraps at the file's end.
  void viser(std::int64_t trame, bool boucle);
  // Copies up to `n` frames from `depuis` into `sortie`; answers how many were readable in a row.
  std::int64_t copier(std::int64_t depuis, std::int16_t* sortie, std::int64_t n) const;

 private:
  struct Bloc {
    std::unique_ptr<std::int16_t[]> echantillons;
    std::int64_t remplies = 0;  // frames written in a row from the block's start
  };

  void _decoder(const std::string& chemin);
  // Lock held: the first frame the window lacks, or none when it is whole; drops blocks outside.
  std::optional<std::int64_t> _manquante();
  bool _garde(std::int64_t bloc) const;
  // Lock held: writes `n` frames at `trame` (silence when `echantillons` is null) into the blocks
  // kept.
  void _ecrire(std::int64_t trame, const std::int16_t* echantillons, std::int64_t n);
  std::int64_t _blocsDuFichier() const;

  std::atomic<Etat> _etat{Etat::ouverture};
  std::shared_ptr<std::atomic<bool>> _arret = std::make_shared<std::atomic<bool>>(false);
  mutable std::mutex _verrou;
  std::condition_variable _reveil;
  std::map<std::int64_t, Bloc> _blocs;
  std::int64_t _visee = 0;  // frames
  bool _boucle = false;
  std::int64_t _longueur = -1;  // frames; -1 while unknown
  bool _finConnue = false;
  std::thread _fil;
};
