#include "melangeur_son.h"

#include <media/pulse_playback.h>

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <optional>
#include <utility>

namespace {

using namespace std::chrono_literals;
using Horloge = std::chrono::steady_clock;

constexpr int kFrequence = SonDecode::kFrequence;
constexpr int kCanaux = SonDecode::kCanaux;
// The mix is made this often, in whole steps of this many frames: its own thread's period, which
// tops the stream up whatever the window's thread does.
constexpr std::chrono::milliseconds kPeriode{5};
constexpr int kPas = kFrequence / 200;
// What the server is asked to hold in all, the sink's own share included: a short sink buffer makes
// a short start.
constexpr std::uint64_t kLatenceDemandeeUs = 30000;
// Kept in the stream beyond what the sink holds, against a late wake-up of the mixer's thread or
// of the server's. Each time the stream runs dry or a turn comes late it doubles, up to its most,
// and it comes back down by halves once it held for a while: a busy machine buys fewer holes with
// a later start.
constexpr double kMarge = 0.03;
constexpr double kMargeMax = 0.16;
constexpr auto kTenueAvantBaisse = 5s;
// A turn that comes this long after the end of the last one says the machine is busy.
constexpr auto kTourTardif = 12ms;
// Silence further ahead than this is dropped for a voice that starts, which then waits only for
// what the sink holds, not for the margin too: on a busy machine the margin is most of a start.
constexpr double kAvanceSilencieuseMax = 0.05;
// With no voice for this long the stream is closed; a server that cannot be reached is tried again
// this often.
constexpr auto kInactiviteMax = 3s;
constexpr auto kNouvelEssai = 2s;

// The mix must come on time while pictures are decoded on every core: its thread and the stream's
// ask for the real-time round robin, else for a higher share of the processor, and go on as they
// are when the system refuses both.
void prioriser() {
  sched_param parametres{};
  parametres.sched_priority = 5;
  if (pthread_setschedparam(pthread_self(), SCHED_RR, &parametres) == 0) return;
  setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), -11);
}

}  // namespace

// The stream on the sound server and what has been written into it.
class MelangeurSon::Flux {
 public:
  explicit Flux(HorlogeSon& horloge) : _horloge(horloge) {}
  bool ouvert() const { return _sortie && _sortie->good(); }
  // Seconds written ahead of what is heard, after the last top-up.
  double avance() const { return _avance; }

  void ouvrir() {
    auto sortie = std::make_unique<orvane::PulsePlayback>();
    int erreur = 0;
    if (!sortie->Connect(&erreur) || !sortie->OpenStream("Aperçu du montage", &erreur, kLatenceDemandeeUs)) return;
    sortie->SetCorked(false);
    _finDernierTour.reset();
    _rienEntendu = false;
    // What is mixed on time must also reach the server on time.
    sortie->RunOnLoopThread(prioriser);
    _sortie = std::move(sortie);
    _repartir({}, static_cast<double>(_ecrites) / kFrequence);
  }

  void fermer() { _sortie.reset(); }

  // Tops the stream up to what the sink holds plus the margin, mixing `voix` into it.
  void alimenter(const std::vector<Tenue>& voix) {
    _alimenter(voix);
    // A turn's own work does not make the next one late: a stream just opened takes a long block.
    _finDernierTour = Horloge::now();
  }

 private:
  void _alimenter(const std::vector<Tenue>& voix) {
    double entendues = _entendues();
    double enAvance = static_cast<double>(_ecrites) / kFrequence - entendues;
    const double latence = _sortie->SinkLatencySeconds().value_or(0);
    const double brutes = entendues;
    // While the server counts nothing of this stream heard, what the sink holds is sound from
    // before it (a sink just woken plays out the long block it took): all written is heard after.
    const auto compterLeSink = [&] {
      if (!_rienEntendu) return;
      entendues = -latence;
      enAvance = static_cast<double>(_ecrites) / kFrequence + latence;
    };
    compterLeSink();
    const auto maintenant = Horloge::now();
    const bool tardif = _finDernierTour && maintenant - *_finDernierTour > kTourTardif;
    if (enAvance < 0) {
      // It ran dry and the server's clock ran on past what it was given: it starts afresh, what
      // comes next is heard at once, and the voices skip what could not be heard.
      for (const auto& v : voix) v.voix->sauter(-enAvance, *v.depart);
      _sortie->Flush();
      _repartir(voix, entendues);
      enAvance = 0;
      _grandirMarge(maintenant);
    } else if (tardif) {
      // A busy machine: the server's own thread, which hands the stream to the sink, is late as
      // much, and drops what it could not hand on in time without its clock telling.
      _grandirMarge(maintenant);
    } else if (_marge > kMarge && maintenant - _tenueDepuis > kTenueAvantBaisse) {
      _marge = std::max(_marge / 2, kMarge);
      _tenueDepuis = maintenant;
    }
    if (enAvance > kAvanceSilencieuseMax && _silenceSeule(entendues) &&
        std::any_of(voix.begin(), voix.end(),
                    [](const Tenue& v) { return v.voix->attendUnSon() && v.depart->entendueNs < 0; })) {
      // Only silence stands ahead, more than a start should wait: a sink just woken takes a long
      // block at once. It is dropped, so that the start is heard now rather than after it.
      _sortie->Flush();
      _repartir(voix, brutes);
      entendues = 0;
      enAvance = 0;
      compterLeSink();
    }
    _horloge.fixer(_base + std::llround(entendues * kFrequence));
    _fixerAvance(enAvance, entendues, latence);
    const double manque = latence + _marge - enAvance;
    const int trames = static_cast<int>(std::floor(manque * kFrequence / kPas)) * kPas;
    if (trames <= 0) return;
    _melange.assign(static_cast<std::size_t>(trames) * kCanaux, 0.0F);
    const std::int64_t entenduNs = nanosecondes(maintenant) + std::llround(enAvance * 1e9);
    for (const auto& v : voix) v.voix->mixer(*v.depart, _melange.data(), trames, entenduNs, _base + _ecrites);
    _echantillons.resize(_melange.size());
    std::transform(_melange.begin(), _melange.end(), _echantillons.begin(), [](float x) {
      return static_cast<std::int16_t>(std::lround(std::clamp(x, -1.0F, 1.0F) * 32767.0F));
    });
    const bool sonore = std::any_of(_echantillons.begin(), _echantillons.end(), [](std::int16_t e) { return e != 0; });
    if (!_sortie->Write(_echantillons.data(), static_cast<std::size_t>(trames))) return;
    _ecrites += trames;
    if (sonore) _silenceDepuis = static_cast<double>(_ecrites);
    _fixerAvance(enAvance + static_cast<double>(trames) / kFrequence, entendues, latence);
  }

  void _grandirMarge(Horloge::time_point maintenant) {
    _marge = std::min(_marge * 2, kMargeMax);
    _tenueDepuis = maintenant;
  }

  // What a start waits for: silence alone, further ahead than a start should wait, is dropped for
  // it, and the start is heard after what the sink holds and the margin.
  void _fixerAvance(double enAvance, double entendues, double latence) {
    _avance = _silenceSeule(entendues) && enAvance > kAvanceSilencieuseMax ? std::min(enAvance, latence + _marge)
                                                                            : enAvance;
  }

  // Only silence stands ahead of what is heard.
  bool _silenceSeule(double entendues) const { return _silenceDepuis <= std::max(entendues, 0.0) * kFrequence; }

  // What is written and heard counts from 0 again; the stream's count of frames goes on from what
  // was heard, and the voices forget what they mixed past it.
  void _repartir(const std::vector<Tenue>& voix, double entendues) {
    _base += std::llround(entendues * kFrequence);
    for (const auto& v : voix) v.voix->oublier(_base);
    _ecrites = 0;
    _silenceDepuis = 0;
    _repere.reset();
  }

  // Seconds heard since the stream opened. The server's figure is unknown from each write to its
  // next report: until then, the last one carried on by the clock.
  double _entendues() {
    const auto maintenant = Horloge::now();
    if (const auto lues = _sortie->PlayedSeconds()) {
      _repere = {*lues, maintenant};
      _rienEntendu = *lues <= 0;
      return *lues;
    }
    if (!_repere) return 0;
    return _repere->first + std::chrono::duration<double>(maintenant - _repere->second).count();
  }

  std::unique_ptr<orvane::PulsePlayback> _sortie;
  HorlogeSon& _horloge;
  std::int64_t _base = 0;     // the stream's count of frames where this opening or flush began
  std::int64_t _ecrites = 0;  // frames since the stream opened
  double _silenceDepuis = 0;  // frames: only silence was written from there on
  std::optional<std::pair<double, Horloge::time_point>> _repere;
  bool _rienEntendu = false;  // the server's last report: nothing of this stream heard yet
  double _marge = kMarge;
  double _avance = 0;
  std::optional<Horloge::time_point> _finDernierTour;
  Horloge::time_point _tenueDepuis = Horloge::now();
  std::vector<float> _melange;
  std::vector<std::int16_t> _echantillons;
};


void HorlogeSon::fixer(std::int64_t indice) {
  std::lock_guard garde(_verrou);
  _indice = indice;
  _quand = nanosecondes();
}

std::optional<std::int64_t> HorlogeSon::indice() const {
  std::lock_guard garde(_verrou);
  if (_indice < 0) return std::nullopt;
  // Carried on by the clock from the server's last report; a mix late by more stops it there.
  const std::int64_t depuis = std::clamp<std::int64_t>(nanosecondes() - _quand, 0, 200'000'000);
  return _indice + depuis * kFrequence / 1'000'000'000;
}

MelangeurSon& MelangeurSon::commun() {
  static MelangeurSon melangeur;
  return melangeur;
}

MelangeurSon::MelangeurSon() : _fil([this] { _boucle(); }) {}

MelangeurSon::~MelangeurSon() {
  {
    std::lock_guard garde(_verrou);
    _fin = true;
  }
  _reveil.notify_all();
  _fil.join();
}

void MelangeurSon::ajouter(const std::shared_ptr<VoixSon>& voix, std::shared_ptr<DepartVoix> depart) {
  {
    std::lock_guard garde(_verrou);
    _voix.push_back({voix, std::move(depart)});
  }
  _reveil.notify_all();
}

std::vector<MelangeurSon::Tenue> MelangeurSon::_tenues() {
  std::vector<Tenue> tenues;
  std::lock_guard garde(_verrou);
  std::erase_if(_voix, [](const Inscrite& v) { return v.voix.expired(); });
  for (const auto& v : _voix) {
    if (auto tenue = v.voix.lock()) tenues.push_back({std::move(tenue), v.depart});
  }
  return tenues;
}

void MelangeurSon::_boucle() {
  pthread_setname_np(pthread_self(), "melange");
  prioriser();
  Flux flux(_horloge);
  auto derniereVoix = Horloge::now();
  std::optional<Horloge::time_point> dernierEssai;
  for (;;) {
    // Let go out of the lock at the end of each turn: the last holder of a voice may be this thread.
    std::vector<Tenue> voix = _tenues();
    if (!voix.empty()) derniereVoix = Horloge::now();
    if (voix.empty() && Horloge::now() - derniereVoix > kInactiviteMax) flux.fermer();
    if (!voix.empty() && !flux.ouvert() && (!dernierEssai || Horloge::now() - *dernierEssai > kNouvelEssai)) {
      dernierEssai = Horloge::now();
      flux.ouvrir();
    }
    if (flux.ouvert()) {
      // Silence too while nothing plays: a stream that never runs dry starts a voice at once.
      flux.alimenter(voix);
      _avance = flux.avance();
    } else {
      _avance = 0;
      // Nothing will be heard: no start waits for it.
      for (const auto& v : voix) v.voix->sansSortie();
    }
    const bool enSommeil = voix.empty() && !flux.ouvert();
    voix.clear();
    std::unique_lock garde(_verrou);
    if (enSommeil) _reveil.wait(garde, [this] { return _fin || !_voix.empty(); });
    else _reveil.wait_for(garde, flux.ouvert() ? kPeriode : std::chrono::milliseconds(100), [this] { return _fin; });
    if (_fin) return;
  }
}
