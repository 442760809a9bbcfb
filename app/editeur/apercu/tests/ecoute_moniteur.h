#pragma once

// The default sink's monitor recorded while the preview plays, for the media tests and the
// benchmark: what the sound server played, each block placed on the monotonic clock.

#include <QString>

#include <pulse/simple.h>

#include <atomic>
#include <cstddef>
#include <functional>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

constexpr int kFrequence = 48000;
constexpr int kBloc = 480;  // 10 ms

// Seconds on the monotonic clock.
double secondesMonotones();

struct SimpleLibere {
  void operator()(pa_simple* s) const { pa_simple_free(s); }
};
using FluxSimple = std::unique_ptr<pa_simple, SimpleLibere>;

// Records the default sink's monitor, each block stamped with when the sink played it; a silent
// stream of its own keeps the sink running, so the monitor flows before the preview sounds.
class EcouteMoniteur {
 public:
  EcouteMoniteur();
  ~EcouteMoniteur();
  EcouteMoniteur(const EcouteMoniteur&) = delete;
  EcouteMoniteur& operator=(const EcouteMoniteur&) = delete;

  bool ouverte() const { return _entree && _silence; }
  double secondesRecues() const;
  // Per 10 ms block from `depuis` on: its start time and its amplitude at `hertz` (Goertzel).
  std::vector<std::pair<double, double>> amplitudes(double hertz, double depuis) const;
  // Each beep at `hertz` between `depuis` and `jusqua`: from a block where it is heard after at
  // least 100 ms without it, to the end of the last block it is heard in.
  struct Bip {
    double debut;
    double fin;
  };
  std::vector<Bip> bips(double hertz, double depuis, double jusqua) const;

 private:
  void _enregistrer();

  FluxSimple _entree;
  FluxSimple _silence;
  std::atomic<bool> _fin{false};
  mutable std::mutex _verrou;
  std::vector<std::int16_t> _echantillons;
  std::vector<std::pair<std::size_t, double>> _reperes;  // samples received so far, when
  std::thread _fils;
  std::thread _entretien;
};

// Seconds from a beep's place in the file to the picture shown when it was heard (positive: the
// picture ahead), from the pictures' places in the file as they were shown (when, place), carried
// on from the last one shown before; none before the first picture. `bip` is when the beep's
// `dansLaSeconde` seconds past its whole second were heard: its start by default.
std::optional<double> ecartImage(const std::vector<std::pair<double, double>>& montrees, double bip,
                                 double dansLaSeconde = 0);

// Seconds from a beep heard at `bip` to the picture on screen then (positive: the picture ahead),
// from the pictures' places as they were shown (when, place). A picture that stands still until its
// player starts is not carried on by the clock: the place is read back from the next picture shown,
// and never past where the last one would have run to.
std::optional<double> ecartImageTenue(const std::vector<std::pair<double, double>>& montrees, double bip);

// Forty minutes of a small picture whose sound beeps for 50 ms at 1000 Hz on the frame of each
// whole second (ten seconds looped), made once per process by the ffmpeg command line in a folder
// of its own; empty when it could not be made.
QString quaranteMinutesDeBips();

class ControleurMontage;
class LecteurVideo;

// One play of a project whose main clip beeps, the monitor recorded.
struct LectureEcoutee {
  double touche = 0;  // when Space was pressed
  double depart = -1;  // the playhead's first step
  double arret = 0;
  std::vector<EcouteMoniteur::Bip> bips;
  std::vector<std::pair<double, double>> montrees;  // when a picture of the main clip was shown, its place in the file
  bool atteinte = false;  // the playhead reached its end
};

// Presses Space on `c` `attenteMs` after its preview opens and plays to `jusqua` on the timeline;
// `enRoute` is called once the playhead passes `a` with the first clip's video player.
LectureEcoutee jouerEtEcouter(const EcouteMoniteur& moniteur, ControleurMontage& c, double jusqua,
                              double a = -1, const std::function<void(LecteurVideo&)>& enRoute = {},
                              int attenteMs = 0);
