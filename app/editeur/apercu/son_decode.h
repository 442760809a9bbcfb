#pragma once

// The whole sound of a local file, decoded once into memory as interleaved 16-bit stereo at 48 kHz,
// on a thread of its own, so that the preview can start it anywhere at once and mix several clips
// of one file from one copy. What is decoded so far can be read while the rest is decoded.

#include <QString>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class SonDecode {
 public:
  static constexpr int kFrequence = 48000;
  static constexpr int kCanaux = 2;

  enum class Etat { ouverture, decodage, fini, sansSon };

  // The file's sound, shared with whoever decodes it already; decoding starts with the first holder.
  static std::shared_ptr<SonDecode> de(const QString& chemin);

  explicit SonDecode(const QString& chemin);
  ~SonDecode();
  SonDecode(const SonDecode&) = delete;
  SonDecode& operator=(const SonDecode&) = delete;

  // Any thread.
  Etat etat() const { return _etat.load(std::memory_order_acquire); }
  // Frames readable now, from the start of the file (silence before its first sound included).
  std::int64_t trames() const { return _trames.load(std::memory_order_acquire); }
  // Copies up to `n` frames from `depuis` into `sortie`; answers how many were readable.
  std::int64_t copier(std::int64_t depuis, std::int16_t* sortie, std::int64_t n) const;

 private:
  // A second of sound: blocks never move once made, so readers need the lock only to find them.
  static constexpr std::int64_t kTramesParBloc = kFrequence;
  using Bloc = std::unique_ptr<std::int16_t[]>;

  void _decoder(const std::string& chemin);
  // Decoder's thread: appends `n` frames (silence when `echantillons` is null).
  void _ajouter(const std::int16_t* echantillons, std::int64_t n);

  std::atomic<Etat> _etat{Etat::ouverture};
  std::atomic<std::int64_t> _trames{0};
  std::shared_ptr<std::atomic<bool>> _arret = std::make_shared<std::atomic<bool>>(false);
  mutable std::mutex _verrou;
  std::vector<Bloc> _blocs;
  std::thread _fil;
};
