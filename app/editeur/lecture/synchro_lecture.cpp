/*
 * Keeps one start record per voice, shared with whatever mixes that voice, and answers timing
 * questions from those records and from the mix's clock. A start goes through lancer(), which
 * resets the record before playing; entendue() and entendueA() then read back the instant found
 * there. Starts that must wait for a condition are queued by attendre() and run from a timer that
 * ticks only while the queue holds something. The comparisons at the end are pure functions of
 * seconds and touch none of this state.
 */
#include "synchro_lecture.h"

#include "melangeur_son.h"

#include <algorithm>
#include <cmath>

namespace {

// What a start takes until one was measured.
constexpr double kDelaiImageInitial = 0.03;

}  // namespace

SynchroLecture::SynchroLecture() : _delaiImage(kDelaiImageInitial) {
  _sondage.setTimerType(Qt::PreciseTimer);
  _sondage.setInterval(kSondageMs);
  connect(&_sondage, &QTimer::timeout, this, &SynchroLecture::_sonder);
}

SynchroLecture::~SynchroLecture() = default;

std::shared_ptr<VoixSon> SynchroLecture::voix(const QString& chemin) {
  auto voix = std::make_shared<VoixSon>(std::make_shared<SonDecode>(chemin));
  MelangeurSon::commun().ajouter(voix, suivre(voix));
  return voix;
}

std::shared_ptr<DepartVoix> SynchroLecture::suivre(const std::shared_ptr<VoixSon>& voix) {
  // Lookups go by address and take the first match, so a dead voice's entry must go before a new
  // voice at the same address could be queued behind it.
  std::erase_if(_suivies, [](const Suivie& s) { return s.tenue.expired(); });
  _suivies.push_back({voix.get(), voix, std::make_shared<DepartVoix>()});
  return _suivies.back().depart;
}

std::shared_ptr<DepartVoix> SynchroLecture::_suivie(const VoixSon& voix) const {
  const auto s = std::find_if(_suivies.begin(), _suivies.end(), [&voix](const Suivie& s) { return s.voix == &voix; });
  return s == _suivies.end() ? nullptr : s->depart;
}

// The bare pointer stays valid because `_suivies` still owns the record; an entry goes only in
// suivre(), once its voice is dead.
DepartVoix* SynchroLecture::_depart(const VoixSon& voix) const { return _suivie(voix).get(); }

void SynchroLecture::lancer(VoixSon& voix, std::int64_t pasAvantNs) {
  DepartVoix* depart = _depart(voix);
  if (depart == nullptr || voix.enLecture()) return;
  // Set before the voice plays: the mix reads them under the voice's lock, which lire() takes.
  depart->pasAvantNs = pasAvantNs;
  // Clears the previous start's instant, which entendue() would otherwise take for this one's.
  depart->entendueNs = -1;
  voix.lire();
}

bool SynchroLecture::entendue(const VoixSon& voix, std::int64_t maintenantNs) const {
  const DepartVoix* depart = _depart(voix);
  // Answers true where no sound will come, so that a start waiting on it is not held forever.
  if (depart == nullptr || !voix.attendUnSon()) return true;
  const std::int64_t entendueNs = depart->entendueNs;
  return entendueNs >= 0 && maintenantNs >= entendueNs;
}

std::optional<std::int64_t> SynchroLecture::entendueA(const VoixSon& voix) const {
  const DepartVoix* depart = _depart(voix);
  if (depart == nullptr || !voix.enLecture()) return std::nullopt;
  const std::int64_t entendueNs = depart->entendueNs;
  return entendueNs >= 0 ? std::optional(entendueNs) : std::nullopt;
}

std::shared_ptr<const DepartVoix> SynchroLecture::depart(const VoixSon& voix) const { return _suivie(voix); }

double SynchroLecture::avanceSon() const { return MelangeurSon::commun().avance(); }

std::optional<double> SynchroLecture::sonEntendu(const VoixSon& voix) const {
  const auto indice = MelangeurSon::commun().entendue();
  return indice ? voix.position(*indice) : std::nullopt;
}

void SynchroLecture::recaler(VoixSon& voix, double secondes) const {
  if (const auto indice = MelangeurSon::commun().entendue()) voix.recaler(secondes, *indice);
}

void SynchroLecture::arreter(VoixSon& voix) const { voix.pause(MelangeurSon::commun().entendue()); }

double SynchroLecture::delaiCommun(double delaiImage, bool avecSon) const {
  // With a picture taking 0.03 s and a stream 0.05 s ahead, the sound rules: 0.05 + 0.006 = 0.056
  // s; without sound, 0.03 s.
  return std::max(delaiImage, avecSon ? avanceSon() + kMargeMelange : 0.0);
}

std::int64_t SynchroLecture::departCommun(double delaiImage, bool avecSon) const {
  return nanosecondes() + std::llround(delaiCommun(delaiImage, avecSon) * 1e9);
}

quint64 SynchroLecture::attendre(QObject* contexte, std::function<bool()> condition, std::function<void()> suite) {
  const quint64 numero = ++_attentesFaites;
  // The condition is first looked at on a later tick, so `suite` never runs inside this call.
  _attentes.push_back({numero, contexte, std::move(condition), std::move(suite)});
  if (!_sondage.isActive()) _sondage.start();
  return numero;
}

void SynchroLecture::annuler(quint64 numero) {
  std::erase_if(_attentes, [numero](const Attente& a) { return a.numero == numero; });
}

bool SynchroLecture::enAttente(quint64 numero) const {
  return std::any_of(_attentes.begin(), _attentes.end(), [numero](const Attente& a) { return a.numero == numero; });
}

void SynchroLecture::_sonder() {
  std::erase_if(_attentes, [](const Attente& a) { return a.contexte.isNull(); });
  std::vector<quint64> dues;
  for (const Attente& a : _attentes) {
    // A condition must not add or cancel waits: the list is being walked here.
    if (a.condition()) dues.push_back(a.numero);
  }
  // A wait's follow-up may start, cancel or end others: each due one is taken out only as it runs.
  for (const quint64 numero : dues) {
    const auto a = std::find_if(_attentes.begin(), _attentes.end(), [numero](const Attente& x) { return x.numero == numero; });
    if (a == _attentes.end()) continue;
    const QPointer<QObject> contexte = a->contexte;
    // Taken out before the erase destroys the entry; `suite` may then change the list freely.
    std::function<void()> suite = std::move(a->suite);
    _attentes.erase(a);
    // An earlier follow-up of this same pass may have destroyed the context.
    if (contexte) suite();
  }
  if (_attentes.empty()) _sondage.stop();
}

bool SynchroLecture::sonLoinDeLImage(std::optional<double> son, double image) {
  return son && std::abs(*son - image) > kEcartSonImageMax;
}

bool SynchroLecture::sonLoinDeLaTete(std::optional<double> son, double tete, std::optional<double> tour) {
  if (!son) return false;
  double ecart = std::abs(*son - tete);
  if (tour && *tour > 0) {
    // Takes the shorter way round the loop: with a 10 s file, sound at 9.9 and playhead at 20.1
    // differ by 10.2, which becomes 0.2, within the drift allowed.
    ecart = std::fmod(ecart, *tour);
    ecart = std::min(ecart, *tour - ecart);
  }
  return ecart > kDeriveMax;
}

bool SynchroLecture::imageLoinDeLaTete(double image, double tete) { return std::abs(image - tete) > kDeriveMax; }

bool SynchroLecture::imagePasEnPlace(double image, double place) { return std::abs(image - place) > kToleranceArret; }
