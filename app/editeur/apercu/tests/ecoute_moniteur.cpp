/*
 * Measures how far picture and sound are apart by recording what the default output plays and
 * noting when each picture is shown. EcouteMoniteur records on one thread while another feeds the
 * output silence; amplitudes() turns the samples into dated levels at one frequency, and bips()
 * joins loud blocks into beeps. jouerEtEcouter() plays a project and dates its pictures on the
 * same steady clock, so the two ecartImage functions can compare them. The comparison works modulo
 * one second.
 */
#include "ecoute_moniteur.h"

#include <app/editeur/apercu/apercu_montage.h>
#include <app/editeur/controleur/controleur_montage.h>
#include <app/editeur/apercu/images_apercu.h>
#include <app/editeur/lecture/moteur_lecture.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cmath>

// Sound and pictures are both dated with this clock, which does not jump when the system time is
// set. Its origin is arbitrary, so only differences between two readings mean anything.
double secondesMonotones() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

namespace {

// Opens a mono 16-bit stream, so `octets` is twice a number of samples. tlength matters to
// playback and fragsize to recording, so setting both serves either direction; -1 leaves the other
// sizes to the server. A failed connection gives a null stream, which the constructor tests.
FluxSimple ouvrir(pa_stream_direction_t sens, const char* appareil, std::uint32_t octets) {
  const pa_sample_spec format{PA_SAMPLE_S16LE, kFrequence, 1};
  pa_buffer_attr tampon{};
  tampon.maxlength = tampon.prebuf = tampon.minreq = static_cast<std::uint32_t>(-1);
  tampon.tlength = tampon.fragsize = octets;
  int erreur = 0;
  return FluxSimple(pa_simple_new(nullptr, "orvane-test", sens, appareil, "test", &format, nullptr, &tampon, &erreur));
}

}  // namespace

EcouteMoniteur::EcouteMoniteur()
    : _entree(ouvrir(PA_STREAM_RECORD, "@DEFAULT_MONITOR@", kBloc * 2)),
      _silence(ouvrir(PA_STREAM_PLAYBACK, nullptr, kBloc * 2 * 10)) {
  // If either stream is missing no thread starts: secondesRecues() stays at 0, amplitudes() is
  // empty and the destructor has nothing to join.
  if (!_entree || !_silence) return;
  _fils = std::thread([this] { _enregistrer(); });
  // Gives the output something to play even when the test is silent. The write blocks while the
  // stream's buffer is full, which paces this loop.
  _entretien = std::thread([this] {
    const std::vector<std::int16_t> vide(kBloc, 0);
    int erreur = 0;
    while (!_fin) pa_simple_write(_silence.get(), vide.data(), vide.size() * 2, &erreur);
  });
}

// The threads must end before the streams they use are destroyed with the members. Each sees _fin
// only after its current blocking call returns, so the joins may wait about a block.
EcouteMoniteur::~EcouteMoniteur() {
  _fin = true;
  if (_fils.joinable()) _fils.join();
  if (_entretien.joinable()) _entretien.join();
}

double EcouteMoniteur::secondesRecues() const {
  std::lock_guard garde(_verrou);
  return static_cast<double>(_echantillons.size()) / kFrequence;
}

// Each stamp pairs a sample count with the moment its last sample was captured, so subtracting the
// count's duration dates sample 0: 2 s of samples stamped 12.5 gives 10.5. Without stamps nothing
// can be dated and the result is empty. A last incomplete block is left out.
std::vector<std::pair<double, double>> EcouteMoniteur::amplitudes(double hertz, double depuis) const {
  std::lock_guard garde(_verrou);
  std::vector<double> ecarts;
  for (const auto& [n, t] : _reperes) ecarts.push_back(t - static_cast<double>(n) / kFrequence);
  if (ecarts.empty()) return {};
  // The sample count is the sink's own clock; the stamps only place it, so their median holds.
  std::nth_element(ecarts.begin(), ecarts.begin() + ecarts.size() / 2, ecarts.end());
  const double origine = ecarts[ecarts.size() / 2];
  // Coefficient of the Goertzel recurrence, which measures a single frequency without a full
  // transform. s1 and s2 restart at zero for each block, so every level stands alone.
  const double k = 2 * std::cos(2 * M_PI * hertz / kFrequence);
  std::vector<std::pair<double, double>> blocs;
  for (std::size_t debut = 0; debut + kBloc <= _echantillons.size(); debut += kBloc) {
    const double t = origine + static_cast<double>(debut) / kFrequence;
    if (t < depuis) continue;
    double s1 = 0, s2 = 0;
    for (int i = 0; i < kBloc; ++i) {
      const double s0 = _echantillons[debut + i] + k * s1 - s2;
      s2 = s1;
      s1 = s0;
    }
    // The factor 2 / kBloc turns the magnitude into the sine's peak in sample units: a steady tone
    // at a quarter of full scale reads about 8192. max() keeps rounding from putting a negative
    // number under the root.
    blocs.emplace_back(t, 2 * std::sqrt(std::max(0.0, s1 * s1 + s2 * s2 - k * s1 * s2)) / kBloc);
  }
  return blocs;
}

void EcouteMoniteur::_enregistrer() {
  std::vector<std::int16_t> bloc(kBloc);
  int erreur = 0;
  while (!_fin) {
    if (pa_simple_read(_entree.get(), bloc.data(), bloc.size() * 2, &erreur) < 0) return;
    // Latency and clock are read right after the block arrives and before the lock is taken, so
    // waiting for a reader of the samples cannot shift the stamp.
    const pa_usec_t retard = pa_simple_get_latency(_entree.get(), &erreur);
    const double fin = secondesMonotones() - static_cast<double>(retard) / 1e6;
    std::lock_guard garde(_verrou);
    _echantillons.insert(_echantillons.end(), bloc.begin(), bloc.end());
    // The first half second comes in bursts while the streams settle.
    if (_echantillons.size() > kFrequence / 2) _reperes.emplace_back(_echantillons.size(), fin);
  }
}

std::vector<EcouteMoniteur::Bip> EcouteMoniteur::bips(double hertz, double depuis, double jusqua) const {
  constexpr double kSeuil = 1200;
  constexpr double kDureeBloc = static_cast<double>(kBloc) / kFrequence;
  std::vector<Bip> bips;
  for (const auto& [t, a] : amplitudes(hertz, depuis)) {
    if (t > jusqua) break;
    if (a < kSeuil) continue;
    // bips.back().fin - kDureeBloc is where the last loud block began. Loud blocks starting at
    // 3.00 and 3.08 therefore share one beep, while one at 4.00 opens another; a short dip does
    // not split a beep.
    if (bips.empty() || t - (bips.back().fin - kDureeBloc) > 0.1) bips.push_back({t, t});
    bips.back().fin = t + kDureeBloc;
  }
  return bips;
}

// Expects `montrees` in time order and carries the last picture shown before the beep forward by
// the clock. Place 4.20 shown at 100.00, a beep at 100.03 and 0.25 for dansLaSeconde give 3.98,
// hence -0.02: the picture is 20 ms behind. Results lie within half a second either way; with no
// earlier picture there is none.
std::optional<double> ecartImage(const std::vector<std::pair<double, double>>& montrees, double bip,
                                 double dansLaSeconde) {
  const auto apres = std::upper_bound(montrees.begin(), montrees.end(), bip,
                                      [](double t, const auto& m) { return t < m.first; });
  if (apres == montrees.begin()) return std::nullopt;
  const double image = std::prev(apres)->second + (bip - std::prev(apres)->first) - dansLaSeconde;
  return image - std::round(image);
}

namespace {

bool ffmpeg(const QStringList& arguments) {
  QProcess p;
  p.start(QStringLiteral("ffmpeg"), QStringList{"-hide_banner", "-loglevel", "error", "-y"} + arguments);
  // waitForFinished is false both when the program cannot start and after two minutes, so either
  // counts as failure.
  return p.waitForFinished(120000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// Runs the event loop until `condition` holds or `limite` ms passed; answers whether it holds.
bool tournerJusqua(const std::function<bool()>& condition, int limite) {
  // The condition is tested before the time, so one that already holds returns true without
  // running events. With a condition that is always false this is a plain wait that keeps the
  // event loop alive.
  QElapsedTimer t;
  t.start();
  while (!condition()) {
    if (t.elapsed() > limite) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
  }
  return true;
}

}  // namespace

// Seconds from a beep heard at `bip` to the picture on screen then (positive: the picture ahead),
// from the pictures' places as they were shown (when, place). A picture that stands still until its
// player starts is not carried on by the clock: the place is read back from the next picture shown,
// and never past where the last one would have run to.
std::optional<double> ecartImageTenue(const std::vector<std::pair<double, double>>& montrees, double bip) {
  const auto apres = std::upper_bound(montrees.begin(), montrees.end(), bip,
                                      [](double t, const auto& m) { return t < m.first; });
  if (apres == montrees.begin()) return std::nullopt;
  const auto& [quand, place] = *std::prev(apres);
  double image = place + (bip - quand);
  // Place 1.00 shown at 50.0 and 1.033 at 50.5, with a beep at 50.4: the clock alone would say
  // 1.40, but reading back from the next picture gives 0.933, so the gap is -0.067.
  if (apres != montrees.end()) image = std::min(image, apres->second - (apres->first - bip));
  return image - std::round(image);
}

QString quaranteMinutesDeBips() {
  // Built before `chemin`, whose initialiser writes into it, and kept until the program ends. The
  // clip is made once per run; a failure is remembered too, as an empty path.
  static QTemporaryDir dossier;
  static const QString chemin = [] {
    const QString dix = dossier.filePath("dix.mkv");
    const QString quarante = dossier.filePath("quarante.mkv");
    // A 1 kHz tone fills the first 0.05 s of each second, so beeps fall on whole seconds. Ten
    // seconds played once and repeated 239 times make 2400 s, and copying the streams avoids
    // encoding them again.
    const bool fait = ffmpeg({"-f", "lavfi", "-i", "testsrc2=s=64x36:r=30:d=10", "-f", "lavfi", "-i",
                              "aevalsrc=exprs='0.25*sin(2*PI*1000*t)*lt(mod(t\\,1)\\,0.05)':s=48000:d=10", "-c:v",
                              "libx264", "-preset", "ultrafast", "-g", "30", "-c:a", "flac", dix}) &&
                      ffmpeg({"-stream_loop", "239", "-i", dix, "-c", "copy", quarante});
    return fait ? quarante : QString();
  }();
  return chemin;
}

LectureEcoutee jouerEtEcouter(const EcouteMoniteur& moniteur, ControleurMontage& c, double jusqua, double a,
                              const std::function<void(LecteurVideo&)>& enRoute, int attenteMs) {
  LectureEcoutee l;
  MoteurLecture moteur(c);
  ImagesApercu images;
  ApercuMontage vue(c, moteur, images, nullptr, [](const QString&, double, double) { return QImage(); });
  vue.resize(320, 180);
  // The main track must hold at least one element. Its player is looked up by key at each use,
  // since video() can answer null.
  const Element& e = *c.projet().principale().elements.front();
  const QString cle = moteur.clePrincipal(e);
  QObject::connect(&moteur, &MoteurLecture::imageVideo, [&] {
    const LecteurVideo* lecteur = moteur.video(cle);
    if (lecteur != nullptr && lecteur->instantImage() >= 0) {
      l.montrees.emplace_back(secondesMonotones(), lecteur->instantImage());
    }
  });
  QObject::connect(&c.tete, &SignalObservable::change, [&] {
    if (l.depart < 0) l.depart = secondesMonotones();
  });
  // Time for the players to get ready before the play command is dated.
  tournerJusqua([] { return false; }, attenteMs);
  l.touche = secondesMonotones();
  moteur.lire();
  // A negative `a` skips this step. Otherwise enRoute runs once the head reaches `a`, unless 15 s
  // pass first or the player is gone.
  if (a >= 0 && tournerJusqua([&] { return c.tete.valeur() >= a; }, 15000) && moteur.video(cle) != nullptr && enRoute) {
    enRoute(*moteur.video(cle));
  }
  l.atteinte = tournerJusqua([&] { return c.tete.valeur() >= jusqua; }, 20000);
  l.arret = secondesMonotones();
  moteur.pause();
  // What the sink still holds reaches the monitor.
  tournerJusqua([] { return false; }, 300);
  moteur.liberer();
  // Listens for the clip's 1 kHz tone. The 20 ms margin admits a block that began just before the
  // play command.
  l.bips = moniteur.bips(1000, l.touche - 0.02, l.arret);
  return l;
}
