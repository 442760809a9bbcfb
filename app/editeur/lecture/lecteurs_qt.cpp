#include "lecteurs_qt.h"

#include "latence_lecteurs.h"
#include "synchro_lecture.h"

#include <media/media_decoder.h>

#include <QAudioDevice>
#include <QCoreApplication>
#include <QMediaDevices>
#include <QMutex>
#include <QThread>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace {
// A seek that shows no picture of its target within this while is taken as done.
constexpr int kDelaiRechercheMs = 500;
// A player that brought no picture for this long is not playing: its picture is converted again
// for a larger size.
constexpr qint64 kSansNouvelleImageMs = 100;
// A picture this close to the target ends a seek.
constexpr std::int64_t kProcheUs = 2'000;
// No picture lasts longer than this.
constexpr std::int64_t kImageMaxUs = 42'000;
// A file's first picture stamped later than this is a late start of its picture, not a shift of
// its clock.
constexpr qint64 kDecalageImageMaxUs = 500'000;
// How often a player's start is looked at on its own thread, where alone its place can be read
// as the player moves it, and for how long at most.
constexpr int kSondageDepartMs = 5;
constexpr int kLimiteDepartMs = 1500;
// A slower start is a busy moment, not the player's own delay.
constexpr double kDelaiMax = 0.3;
// A place the player reports this far from where its running picture stands is a jump of its own
// (a stall, the end of its file), not a late report.
constexpr double kRapportEcarte = 0.25;
// How far behind its player's clock a picture may come to the window, and how much of each new
// figure the smoothed one takes.
constexpr double kRetardImageMax = 0.3;
constexpr double kLissageRetard = 0.1;
// Where the unseen start number `n` puts the player back, in milliseconds: a millisecond or two
// into the picture of `placeMs`, as every seek, and never where the last one did, since the player
// takes a seek to the place it last stood at for none.
qint64 placeRodage(qint64 placeMs, int n) { return placeMs + 1 + n % 2; }
// Unseen starts a player makes before it is ready: the first warms its pipeline, the others time
// what every later start takes. A player a start waits for stops after the first: the opening
// and one start took the most of what a first start costs, and a busy machine makes each unseen
// start last up to 150 ms.
constexpr int kRodages = 3;
constexpr int kRodagesPresses = 1;


// The players' threads, each ending once its player is gone, and the thread the video sinks
// relay pictures on. At the application's end the players still held are torn down and every
// player's thread is waited for, so that none still runs while the program's statics go.
class FilsLecteurs {
 public:
  static FilsLecteurs& instance() {
    static FilsLecteurs* const fils = [] {
      // The sound devices' watch belongs to the thread that first asks for them: not to a
      // player's thread, which ends.
      QMediaDevices::defaultAudioOutput();
      auto* f = new FilsLecteurs;  // NOLINT(cppcoreguidelines-owning-memory): lives to the end
      qAddPostRoutine([] { instance()._attendreTout(); });
      return f;
    }();
    return *fils;
  }

  // A running thread for `pilote`, deleted once it has finished.
  QThread* nouveauFil(PiloteMedia* pilote) {
    auto* fil = new QThread;  // NOLINT(cppcoreguidelines-owning-memory): deleted once finished
    fil->setObjectName(QStringLiteral("lecteur"));
    {
      QMutexLocker verrou(&_verrou);
      _fils.push_back({fil, pilote});
    }
    QObject::connect(fil, &QThread::finished, fil, [this, fil] {
      if (oter(fil)) fil->deleteLater();
    });
    fil->start();
    return fil;
  }

  // The player's holder lets it go; false once the application's end tore it down already.
  bool lacher(PiloteMedia* pilote) {
    QMutexLocker verrou(&_verrou);
    const auto f = std::find_if(_fils.begin(), _fils.end(), [pilote](const Fil& f) { return f.pilote == pilote; });
    if (f == _fils.end()) return false;
    f->pilote = nullptr;
    return true;
  }

  QThread* filDesPuits() {
    if (!_puits) {
      _puits = std::make_unique<QThread>();
      _puits->setObjectName(QStringLiteral("images"));
      _puits->start();
    }
    return _puits.get();
  }

 private:
  struct Fil {
    QThread* fil;
    PiloteMedia* pilote;  // while its holder has not let it go
  };

  bool oter(QThread* fil) {
    QMutexLocker verrou(&_verrou);
    return std::erase_if(_fils, [fil](const Fil& f) { return f.fil == fil; }) > 0;
  }

  void _attendreTout() {
    std::vector<Fil> fils;
    {
      QMutexLocker verrou(&_verrou);
      fils.swap(_fils);
    }
    for (const Fil& f : fils) {
      if (f.pilote != nullptr) f.pilote->demonter();
    }
    for (const Fil& f : fils) {
      f.fil->wait();
      delete f.fil;  // NOLINT(cppcoreguidelines-owning-memory)
    }
    if (_puits) {
      _puits->quit();
      _puits->wait();
      _puits.reset();
    }
  }

  QMutex _verrou;
  std::vector<Fil> _fils;
  std::unique_ptr<QThread> _puits;
};

}  // namespace

DepartImage::DepartImage(QMediaPlayer& lecteur, std::atomic<double>& delai) : _lecteur(lecteur), _delai(delai) {
  _sondage.setInterval(kSondageDepartMs);
  connect(&_sondage, &QTimer::timeout, this, [this] {
    const qint64 position = _lecteur.position();
    if (_lecteur.playbackState() != QMediaPlayer::PlayingState || _depuis.elapsed() > kLimiteDepartMs) {
      _sondage.stop();
      _signaler();
    } else if (position > _depart) {
      // The position moves once the sink renders; it has moved on since the picture came out.
      _sondage.stop();
      const std::int64_t maintenant = nanosecondes();
      _delai = std::clamp((_depuis.elapsed() - (position - _depart)) / 1000.0, 0.0, kDelaiMax);
      const double vitesse = std::max(_lecteur.playbackRate(), 0.01);
      _signaler(Sortie{_depart / 1000.0, maintenant - std::llround((position - _depart) / vitesse * 1e6)});
    }
  });
}

void DepartImage::_signaler(std::optional<Sortie> sortie) {
  if (auto suite = std::exchange(_sortie, nullptr)) suite(sortie);
}

void DepartImage::lancer(Suite sortie, QElapsedTimer demande) {
  _sortie = std::move(sortie);
  if (_lecteur.playbackState() == QMediaPlayer::PlayingState) {
    // A start still under way answers for both.
    if (!_sondage.isActive()) _signaler();
    return;
  }
  _depart = _lecteur.position();
  _depuis = demande;
  _lecteur.play();
  _sondage.start();
}

RelaisImages::RelaisImages(QString chemin) : _puits(this), _conversion(std::move(chemin)) {
  connect(&_puits, &QVideoSink::videoFrameChanged, this, [this](const QVideoFrame& trame) {
    _arrivee.start();
    // Kept no longer than the sink shows it, lest the decoder's pool grow by one.
    _montree = QVideoFrame();
    _derniere = trame;
    if (_prevu) return;
    _prevu = true;
    QMetaObject::invokeMethod(this, &RelaisImages::_convertir, Qt::QueuedConnection);
  });
  moveToThread(FilsLecteurs::instance().filDesPuits());
}

void RelaisImages::fixerTailleMontree(QSize taille) {
  const int l = _largeurMontree.exchange(taille.width());
  const int h = _hauteurMontree.exchange(taille.height());
  if (l > 0 && h > 0 && taille.width() <= l && taille.height() <= h) return;
  QMetaObject::invokeMethod(this, &RelaisImages::_agrandir, Qt::QueuedConnection);
}

void RelaisImages::_convertir() {
  _prevu = false;
  _montree = std::exchange(_derniere, QVideoFrame());
  _emettre();
}

void RelaisImages::_agrandir() {
  if (_prevu || !_montree.isValid()) return;
  const QSize voulue = tailleConvertie(_montree, {_largeurMontree, _hauteurMontree});
  if (voulue.width() <= _convertie.width() && voulue.height() <= _convertie.height()) return;
  // Playing, the next picture comes at the new size within a frame; an old one sent again
  // would read as a late one.
  if (_arrivee.isValid() && _arrivee.elapsed() < kSansNouvelleImageMs) {
    QTimer::singleShot(kSansNouvelleImageMs, this, &RelaisImages::_agrandir);
    return;
  }
  _emettre();
}

void RelaisImages::_emettre() {
  const QSize auPlus(_largeurMontree, _hauteurMontree);
  _convertie = tailleConvertie(_montree, auPlus);
  emit image(_conversion.convertir(_montree, auPlus), _montree.startTime());
}

// What lives on the player's thread. The player has no sound output, the mix plays its file's
// sound; its sound track is left on all the same, as turning it off makes the next start flush the
// pipeline and come out 170 ms late.
struct PiloteMedia::Parties {
  Parties(QVideoSink* puits, std::atomic<double>& delai) : depart(lecteur, delai) {
    lecteur.setVideoSink(puits);
    differe.setTimerType(Qt::PreciseTimer);
    differe.setInterval(1);
  }
  QMediaPlayer lecteur;
  DepartImage depart;
  QTimer differe;  // a start waiting for its sound to be placed
};
using Parties = PiloteMedia::Parties;

PiloteMedia::PiloteMedia(RelaisImages* relais) : _relais(relais), _delai(-1) {
  latence_lecteurs::regler();
  QThread* fil = FilsLecteurs::instance().nouveauFil(this);
  moveToThread(fil);
  connect(fil, &QThread::finished, this, &QObject::deleteLater);
  QMetaObject::invokeMethod(this, [this] {
    _parties = std::make_unique<Parties>(_relais->puits(), _delai);
    QMediaPlayer& lecteur = _parties->lecteur;
    connect(&lecteur, &QMediaPlayer::mediaStatusChanged, this, &PiloteMedia::statut);
    connect(&lecteur, &QMediaPlayer::errorOccurred, this, [this](QMediaPlayer::Error e) { emit erreur(e); });
    connect(&lecteur, &QMediaPlayer::playbackStateChanged, this, &PiloteMedia::_signaler);
    connect(&lecteur, &QMediaPlayer::positionChanged, this, &PiloteMedia::_signaler);
  });
}

PiloteMedia::~PiloteMedia() = default;

quint64 PiloteMedia::envoyer(Action action) {
  const quint64 numero = ++_envoyees;
  QMetaObject::invokeMethod(this, [this, numero, action = std::move(action)] {
    action(*_parties);
    _faites = numero;
    _signaler();
  });
  return numero;
}

void PiloteMedia::lancer(quint64 numero, std::optional<SonASuivre> son) {
  // Timed from the request: the wait for the player's thread is part of what a start takes.
  QElapsedTimer demande;
  demande.start();
  const quint64 action = _envoyees + 1;
  envoyer([this, numero, demande, son = std::move(son), action](Parties& p) {
    const auto partir = [this, numero, &p](QElapsedTimer depuis) {
      p.depart.lancer(
          [this, numero](std::optional<DepartImage::Sortie> sortie) {
            emit demarre(numero, sortie ? sortie->depuis : 0, sortie ? sortie->aNs : -1);
          },
          depuis);
    };
    p.differe.disconnect();
    p.differe.stop();
    if (!son) {
      partir(demande);
      return;
    }
    // Its sound's start is looked at here, on the player's thread, rather than on the window's,
    // which a busy machine holds up: the picture leaves once the mix has placed the sound, its
    // delay ahead of it, and its delay then runs from when it leaves.
    const std::int64_t debut = nanosecondes();
    QObject::connect(&p.differe, &QTimer::timeout, this, [this, action, &p, son, debut, partir] {
      if (_faites != action) {  // a later action decides
        p.differe.stop();
        return;
      }
      const std::int64_t maintenant = nanosecondes();
      const std::int64_t entendue = son->depart->entendueNs;
      if (entendue < 0 && son->voix->attendUnSon() && maintenant - debut < kLimiteDepartMs * 1'000'000LL) return;
      if (entendue >= 0 && entendue - son->delaiNs - maintenant > 1'000'000) return;
      p.differe.stop();
      QElapsedTimer depuis;
      depuis.start();
      partir(depuis);
    });
    p.differe.start();
  });
}

void PiloteMedia::roder(qint64 versMs) {
  QElapsedTimer demande;
  demande.start();
  envoyer([this, demande, versMs](Parties& p) {
    p.depart.lancer(
        [this, &p, versMs](std::optional<DepartImage::Sortie>) {
          // Told before the seek: its picture may reach the window's thread before a report
          // sent after it, and would then be passed over for one that never comes.
          emit rode(versMs / 1000.0);
          p.lecteur.pause();
          p.lecteur.setPosition(versMs);
        },
        demande);
  });
}

void PiloteMedia::ouvrir(const QString& chemin) {
  envoyer([this, chemin](Parties& p) {
    p.lecteur.setSource(QUrl::fromLocalFile(chemin));
    // Read while the player loads the file on its own threads, before it reports it loaded.
    _finImages = orvane::VideoEndSeconds(chemin.toStdString()).value_or(-1);
  });
}

std::optional<double> PiloteMedia::finImages() const {
  const double fin = _finImages;
  return fin > 0 ? std::optional<double>(fin) : std::nullopt;
}

double PiloteMedia::delaiDemarrage(double sinon) const {
  const double mesure = _delai;
  return mesure >= 0 ? mesure : sinon;
}

void PiloteMedia::_signaler() {
  emit place(_parties->lecteur.position(), _parties->lecteur.playbackState() == QMediaPlayer::PlayingState, _faites);
}

void PiloteMedia::_detruireLecteur() {
  // The player reports while it is torn down: nothing of it may go out any more.
  disconnect(&_parties->lecteur, nullptr, this, nullptr);
  _parties.reset();
}

void PiloteMedia::finir() {
  disconnect(this, nullptr, nullptr, nullptr);
  if (!FilsLecteurs::instance().lacher(this)) {
    // Torn down at the application's end: its thread is gone, and so is the relays'.
    delete _relais;  // NOLINT(cppcoreguidelines-owning-memory)
    delete this;     // NOLINT(cppcoreguidelines-owning-memory)
    return;
  }
  QMetaObject::invokeMethod(this, [this] {
    _detruireLecteur();
    // The sink goes after the player that drew into it, on its own thread.
    _relais->deleteLater();
    thread()->quit();
  });
}

void PiloteMedia::demonter() {
  // Its holder still has it: the object stays for the holder to let go, the player goes now.
  disconnect(thread(), &QThread::finished, this, nullptr);
  QMetaObject::invokeMethod(this, [this] {
    _detruireLecteur();
    thread()->quit();
  });
}

double PlaceSuivie::maintenant() const {
  return _joue && _depuis.isValid() ? _secondes + _depuis.nsecsElapsed() / 1e9 * _vitesse : _secondes;
}

void PlaceSuivie::fixer(double secondes, bool joue) {
  _secondes = secondes;
  _joue = joue;
  _depuis.start();
}

LecteurVideoQt::LecteurVideoQt(QString chemin, std::shared_ptr<SynchroLecture> synchro)
    : _chemin(std::move(chemin)),
      _synchro(std::move(synchro)),
      _relais(new RelaisImages(_chemin)),
      _pilote(new PiloteMedia(_relais)),
      _voix(_synchro->voix(_chemin)) {
  _voix->fixerVolume(0);
  _delaiRecherche.setSingleShot(true);
  _delaiRecherche.setInterval(kDelaiRechercheMs);
  connect(&_delaiRecherche, &QTimer::timeout, this, &LecteurVideoQt::_finirRecherche);
  // A file without a picture the sink shows is ready all the same.
  _delaiPret.setSingleShot(true);
  _delaiPret.setInterval(1000);
  connect(&_delaiPret, &QTimer::timeout, this, [this] { _annoncer(true); });
  connect(_relais, &RelaisImages::image, this, [this](const QImage& image, qint64 debutFichier) {
    if (!_annonce && !_enRodage && !image.isNull() && debutFichier >= 0 && debutFichier < kDecalageImageMaxUs) {
      // The first picture, shown at the player's place 0: a file whose frames are reordered (an
      // edit list) stamps its pictures a few frames past the player's clock.
      _decalageImageUs = debutFichier;
    }
    const qint64 debut = debutFichier - _decalageImageUs;
    if (_enRodage) {
      // The pictures of the unseen start are not shown; the one that holds the place it is put
      // back to ends it, wherever in its frame that place lies.
      if (_cible && debut <= *_cible + kProcheUs && *_cible - debut < kImageMaxUs) {
        _image = image;
        _instantImage = debut / 1e6;
        _finirRecherche();
      }
      return;
    }
    if (!image.isNull() && _place.joue() && !_cible) {
      // A picture comes to the window when the player's clock has passed its place by what the
      // relay and the conversion took.
      const double retard = std::clamp((_place.maintenant() - debut / 1e6) / _place.vitesse(), 0.0, kRetardImageMax);
      _retardImage += (retard - _retardImage) * kLissageRetard;
    }
    _image = image;
    _instantImage = image.isNull() ? -1 : debut / 1e6;
    // Only a picture of the new place ends a seek: one still on its way from the old place does
    // not, and a second seek issued over the first one leaves the pipeline unusable.
    if (_cible && std::llabs(debut - *_cible) <= kProcheUs) _finirRecherche();
    if (!_annonce && !image.isNull()) {
      _enRodage = true;
      _delaiPret.stop();
      _pilote->roder(placeRodage(_placeOuvertureMs, _rodages));
      return;
    }
    emit imageChangee();
  });
  connect(_pilote.get(), &PiloteMedia::rode, this, [this](double secondes) {
    _noterDelaiImage();
    if (!_enRodage) return;
    _cible = std::llround(secondes * 1e6);
    _place.fixer(_placeOuvertureMs / 1000.0, false);
    // The reports of the unseen start, still on their way, tell of the places it went through.
    _derniereRecherche = _pilote->envoyer([](Parties&) {});
    _delaiRecherche.start();
  });
  connect(_pilote.get(), &PiloteMedia::place, this, [this](qint64 position, bool joue, quint64 numero) {
    // A report made before the last seek tells of the old place.
    // A report made before the last seek tells of the old place.
    if (numero < _derniereRecherche) return;
    // A start's place runs from when its picture is out, not from when the player says it plays;
    // from then on the pipeline's clock runs with the monotonic one, and a report that comes late
    // through the threads would only shake it.
    const double secondes = position / 1000.0;
    const bool enCours = joue && _imageSortie;
    if (enCours && _place.joue() && std::abs(secondes - _place.maintenant()) < kRapportEcarte) return;
    _place.fixer(secondes, enCours);
  });
  connect(_pilote.get(), &PiloteMedia::demarre, this, [this](quint64 numero, double depuis, qint64 sortieNs) {
    _noterDelaiImage();
    if (numero != _departs || !_veutLire) return;
    _imageSortie = true;
    if (sortieNs >= 0) _place.fixer(depuis + (nanosecondes() - sortieNs) / 1e9 * _place.vitesse(), true);
    else _place.fixer(_place.maintenant(), true);
    if (_voix->sansSon()) emit demarre();
  });
  connect(_pilote.get(), &PiloteMedia::statut, this, [this](QMediaPlayer::MediaStatus statut) {
    if (_annonce) return;
    if (statut == QMediaPlayer::LoadedMedia) {
      // No picture reaches the sink before the player is paused or playing, and a seek asked for
      // before that first picture is dropped: the player is ready once it has shown one.
      _pilote->envoyer([](Parties& p) { p.lecteur.pause(); });
      _delaiPret.start();
    } else if (statut == QMediaPlayer::InvalidMedia) {
      _annoncer(false);
    }
  });
  connect(_pilote.get(), &PiloteMedia::erreur, this, [this](QMediaPlayer::Error erreur) {
    if (erreur == QMediaPlayer::NoError) return;
    if (!_annonce) _annoncer(false);
    if (_cible) _finirRecherche();
  });
}

void LecteurVideoQt::_annoncer(bool reussi) {
  if (_annonce) return;
  _annonce = true;
  _delaiPret.stop();
  emit initialise(reussi);
}

LecteurVideoQt::~LecteurVideoQt() {
  disconnect(_relais, nullptr, this, nullptr);
  _synchro->annuler(_attenteSon);
}

double LecteurVideoQt::_delaiImage() const { return _pilote->delaiDemarrage(_synchro->delaiImage()); }

void LecteurVideoQt::_noterDelaiImage() {
  if (_pilote->delaiMesure()) _synchro->noterDelaiImage(_pilote->delaiDemarrage(0));
}

void LecteurVideoQt::fixerPlaceOuverture(double secondes) {
  _placeOuvertureMs = std::llround(std::max(secondes, 0.0) * 1000);
  // Its sound is decoded from there while the player opens, ready for the first start.
  _voix->placer(secondes);
}

void LecteurVideoQt::initialiser() { _pilote->ouvrir(_chemin); }

std::optional<double> LecteurVideoQt::dernierePlaceImage() const {
  // A seek to the pictures' very end finds none: the last one starts a frame before it at most.
  constexpr double kAvantLaFin = 0.002;
  const auto fin = _pilote->finImages();
  return fin ? std::optional<double>(std::max(*fin - kAvantLaFin, 0.0)) : std::nullopt;
}

void LecteurVideoQt::_lancer() {
  _imageSortie = false;
  // The sound starts where the picture does, even where the player moved by itself: a player at
  // the end of its file starts again from its beginning.
  _voix->placer(_place.maintenant());
  // Heard when the picture is expected out, or as soon as the mix can when that is later; a
  // picture that would come out before its sound leaves once the mix has placed the sound, so that
  // both come out together.
  const double image = _delaiImage();
  _synchro->lancer(*_voix, _synchro->departCommun(image, false));
  _synchro->annuler(_attenteSon);
  _attenteSon = _synchro->attendre(
      this, [this] { return _synchro->entendue(*_voix, nanosecondes()); },
      [this] {
        _attenteSon = 0;
        if (_veutLire && (_imageSortie || !_voix->sansSon())) emit demarre();
      });
  if (auto depart = _synchro->depart(*_voix); depart && !_voix->sansSon() && _synchro->avanceSon() > image) {
    _pilote->lancer(_departs, PiloteMedia::SonASuivre{_voix, std::move(depart), std::llround(image * 1e9)});
  } else {
    _pilote->lancer(_departs);
  }
}

double LecteurVideoQt::delaiDemarrage() const { return _synchro->delaiCommun(_delaiImage(), !_voix->sansSon()); }

std::optional<double> LecteurVideoQt::positionSon() const {
  return _veutLire ? _synchro->sonEntendu(*_voix) : std::nullopt;
}

void LecteurVideoQt::recalerSon(double secondes) {
  if (_veutLire) _synchro->recaler(*_voix, secondes);
}

void LecteurVideoQt::lire() {
  _veutLire = true;
  ++_departs;
  // A pause and a start within one turn, around a seek: the player goes on playing from the new
  // place, rather than stopping and starting again after it.
  _pauseDue = false;
  // A start sent over a seek under way would make the seek wait for the start to settle: the
  // start comes once the seek has shown its picture.
  if (_cible) _lireApres = true;
  else _lancer();
}

void LecteurVideoQt::pause() {
  _veutLire = false;
  ++_departs;
  _lireApres = false;
  _place.fixer(_place.maintenant(), false);
  _synchro->arreter(*_voix);
  _synchro->annuler(std::exchange(_attenteSon, 0));
  if (_pauseDue) return;
  _pauseDue = true;
  QTimer::singleShot(0, this, [this] {
    if (!std::exchange(_pauseDue, false)) return;
    _pilote->envoyer([](Parties& p) { p.lecteur.pause(); });
  });
}

void LecteurVideoQt::chercher(std::int64_t us) {
  // Playing, the sound keeps its own time: only a picture that drifted is corrected, not the sound
  // with it.
  const bool sonEnCours = _veutLire && !_lireApres && !_cible.has_value();
  if (!sonEnCours || SynchroLecture::sonLoinDeLImage(_synchro->sonEntendu(*_voix), us / 1e6)) {
    _voix->placer(us / 1e6);
  }
  _cible = us;
  _place.fixer(us / 1e6, _place.joue());
  // The player seeks in whole milliseconds and shows the frame that holds the place. It is sent a
  // millisecond into the frame: on its first microsecond, a file whose frames are reordered shows
  // the frame before, as its clock is shifted and rounded on the way.
  const qint64 ms = std::max<std::int64_t>(us, 0) / 1000 + 1;
  _derniereRecherche = _pilote->envoyer([ms](Parties& p) { p.lecteur.setPosition(ms); });
  // A player stopped at the end of its file, or whose start waits for its sound, starts again from
  // the new place.
  if (_veutLire && !_place.joue()) _lireApres = true;
  _delaiRecherche.start();
}

void LecteurVideoQt::_finirRecherche() {
  _delaiRecherche.stop();
  if (!_cible) return;
  _cible.reset();
  if (_enRodage) {
    if (++_rodages < (_presse ? kRodagesPresses : kRodages)) {
      _pilote->roder(placeRodage(_placeOuvertureMs, _rodages));
      return;
    }
    _enRodage = false;
    _annoncer(true);
    emit imageChangee();
    return;
  }
  emit rechercheFinie();
  // Unless the answer asked for another seek.
  if (_lireApres && !_cible && _veutLire) {
    _lireApres = false;
    _lancer();
  }
}

void LecteurVideoQt::fixerVolume(double volume) { _voix->fixerVolume(volume); }

void LecteurVideoQt::fixerVitesse(double vitesse) {
  _place.fixerVitesse(vitesse);
  _voix->fixerVitesse(vitesse);
  _pilote->envoyer([vitesse](Parties& p) { p.lecteur.setPlaybackRate(vitesse); });
}

LecteurSonVoix::LecteurSonVoix(const QString& chemin, std::shared_ptr<SynchroLecture> synchro)
    : _synchro(std::move(synchro)), _voix(_synchro->voix(chemin)) {}

LecteurSonVoix::~LecteurSonVoix() { _synchro->annuler(_attente); }

void LecteurSonVoix::preparer(bool boucle) {
  _voix->fixerBoucle(boucle);
  _synchro->annuler(_attente);
  _attente = _synchro->attendre(
      this, [this] { return _voix->etatSon() != SonDecode::Etat::ouverture; },
      [this] {
        _attente = 0;
        emit pret(!_voix->sansSon());
      });
}

// Heard with the pictures started in the same turn, which come out after the players' start delay
// or with their own sound.
void LecteurSonVoix::lire() {
  _synchro->lancer(*_voix, _synchro->departCommun(_synchro->delaiImage()));
  _synchro->annuler(_attente);
  _attente = _synchro->attendre(
      this, [this] { return _synchro->entendue(*_voix, nanosecondes()); },
      [this] {
        _attente = 0;
        emit demarre();
      });
}

double LecteurSonVoix::delaiDemarrage() const { return _synchro->delaiCommun(_synchro->delaiImage()); }

void LecteurSonVoix::pause() {
  _synchro->arreter(*_voix);
  _synchro->annuler(std::exchange(_attente, 0));
}

void LecteurSonVoix::chercher(std::int64_t us) { _voix->placer(us / 1e6); }
std::optional<double> LecteurSonVoix::positionSon() const { return _synchro->sonEntendu(*_voix); }
void LecteurSonVoix::recalerSon(double secondes) { _synchro->recaler(*_voix, secondes); }
void LecteurSonVoix::fixerVolume(double volume) { _voix->fixerVolume(volume); }
void LecteurSonVoix::fixerVitesse(double vitesse) { _voix->fixerVitesse(vitesse); }

std::unique_ptr<LecteurVideo> FabriqueLecteursQt::video(const QString& chemin) {
  return std::make_unique<LecteurVideoQt>(chemin, _synchro);
}

std::unique_ptr<LecteurSon> FabriqueLecteursQt::son(const QString& chemin) {
  return std::make_unique<LecteurSonVoix>(chemin, _synchro);
}

CadenceurMinuterie::CadenceurMinuterie(Action action) : _action(std::move(action)) {
  _minuterie.setTimerType(Qt::PreciseTimer);
  _minuterie.setInterval(16);
  QObject::connect(&_minuterie, &QTimer::timeout, [this] {
    _action(std::chrono::microseconds(_depart.nsecsElapsed() / 1000));
  });
}

void CadenceurMinuterie::demarrer() {
  _depart.start();
  _minuterie.start();
  _action(std::chrono::microseconds(0));
}

void CadenceurMinuterie::arreter() { _minuterie.stop(); }

EnvironnementLecture EnvironnementLecture::reel() {
  static const QElapsedTimer horloge = [] {
    QElapsedTimer h;
    h.start();
    return h;
  }();
  return EnvironnementLecture{
      [](Cadenceur::Action action) { return std::make_unique<CadenceurMinuterie>(std::move(action)); },
      std::make_shared<FabriqueLecteursQt>(), [] { return horloge.elapsed(); }};
}
